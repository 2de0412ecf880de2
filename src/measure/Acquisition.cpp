#include "measure/Acquisition.h"

#include "measure/LevelConversion.h"
#include "ports/LogCategories.h"
#include "state/SettingKeys.h"

#include <QDateTime>

#include <cmath>

float HistoryMean(const History& history) {
    float sum = 0.0f;
    for (auto slot = history.rbegin(); slot != history.rend(); ++slot) {
        sum += *slot;
    }
    return std::floor((sum + 4.5f) / 9.0f);
}

Acquisition::Acquisition(SharedState& state, MeterLink& link, MainView& view, SettingsStore& store,
                         EventPump& pump)
    : m_(state), link_(link), view_(view), store_(store), pump_(pump) {}

void Acquisition::Start() {
    if (!m_.DeviceOpen || closing_) {
        return;
    }
    m_.StopRequested = false;
    view_.SetRateTimerEnabled(true);
    store_.WriteSetting(SettingKeys::Active, QStringLiteral("Y"));
    qCDebug(lcMeasure) << "measuring started";
    // A Re-connect run between two readings may leave the meter closed: no reading is taken from
    // a closed module.
    do {
        Pass();
    } while (!m_.StopRequested && m_.DeviceOpen);
    store_.WriteSetting(SettingKeys::Active, QStringLiteral("N"));
    qCDebug(lcMeasure) << "measuring ended; device open:" << m_.DeviceOpen;
    feed_.PublishStopped();
}

void Acquisition::Pass() {
    const ReadingOutcome reading = link_.TakeReading();
    // A cycle that ended before its count arrived leaves the newest count standing; that pass
    // ends the loop, since the failure has set the stop request.
    if (reading.status != ReadingStatus::Failed && reading.status != ReadingStatus::NoAnswer) {
        newestCount_ = reading.count;
    }
    for (size_t slot = history_.size() - 1; slot > 0; --slot) {
        history_[slot] = history_[slot - 1];
    }
    history_[0] = static_cast<float>(newestCount_);
    const float mean = HistoryMean(history_);
    view_.SetRawCountText(QString::number(newestCount_));
    const std::optional<float> level = ShowLevel(m_, view_, store_, mean);
    ++readingCount_;
    feed_.Publish(
        {QDateTime::currentMSecsSinceEpoch(), reading.status, newestCount_, level, m_.SelectedRange,
         view_.FullCalibrationState() == 1 ? CalibrationMode::Table : CalibrationMode::Quick});
    pump_.RunPendingEvents();
}

void Acquisition::Stop() {
    store_.WriteSetting(SettingKeys::Active, QStringLiteral("N"));
    m_.StopRequested = true;
    view_.SetRateTimerEnabled(false);
}

void Acquisition::TimerTick() {
    view_.SetPerSecondText(QString::number(readingCount_));
    readingCount_ = 0;
}
