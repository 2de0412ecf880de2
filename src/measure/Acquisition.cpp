#include "measure/Acquisition.h"

#include "measure/LevelConversion.h"
#include "ports/Clock.h"
#include "ports/LogCategories.h"
#include "state/SettingKeys.h"

#include <QDateTime>

#include <algorithm>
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
    : m_(state), link_(link), view_(view), store_(store), pump_(pump), options_(store) {}

void Acquisition::Start() {
    if (!m_.DeviceOpen || closing_) {
        return;
    }
    m_.StopRequested = false;
    misses_ = 0;
    average_.SetCount(options_.AverageCount());
    lastPassUs_ = WallClockMicroseconds();
    view_.SetRateTimerEnabled(true);
    store_.WriteSetting(SettingKeys::Active, QStringLiteral("Y"));
    qCDebug(lcMeasure) << "measuring started";
    // A Re-connect run between two readings may leave the meter closed: no reading is taken from
    // a closed module.
    do {
        if (options_.Speed() == MeasuringSpeed::Fast) {
            FastPass();
        } else {
            Pass();
        }
    } while (!m_.StopRequested && m_.DeviceOpen);
    store_.WriteSetting(SettingKeys::Active, QStringLiteral("N"));
    qCDebug(lcMeasure) << "measuring ended; device open:" << m_.DeviceOpen;
    feed_.PublishStopped();
}

std::optional<float> Acquisition::ShowCount(uint16_t count) {
    newestCount_ = count;
    for (size_t slot = history_.size() - 1; slot > 0; --slot) {
        history_[slot] = history_[slot - 1];
    }
    history_[0] = static_cast<float>(newestCount_);
    view_.SetRawCountText(QString::number(newestCount_));
    return ShowLevel(m_, view_, store_, HistoryMean(history_));
}

void Acquisition::Pass() {
    const ReadingOutcome reading = link_.TakeReading();
    // A cycle that ended before its count arrived leaves the newest count standing; that pass
    // ends the loop, since the failure has set the stop request.
    const bool counted =
        reading.status != ReadingStatus::Failed && reading.status != ReadingStatus::NoAnswer;
    const std::optional<float> level = ShowCount(counted ? reading.count : newestCount_);
    ++readingCount_;
    if (average_.Count() != options_.AverageCount()) {
        average_.SetCount(options_.AverageCount());
    }
    const std::optional<double> average =
        level && reading.Ok() ? average_.Add(static_cast<double>(*level)) : std::nullopt;
    feed_.Publish(
        {WallClockMicroseconds(), reading.status, newestCount_, level, m_.SelectedRange,
         view_.FullCalibrationState() == 1 ? CalibrationMode::Table : CalibrationMode::Quick,
         average});
    pump_.RunPendingEvents();
}

void Acquisition::FastPass() {
    if (plannedFor_ != options_.ConversionTime()) {
        plannedFor_ = options_.ConversionTime();
        plan_ = PlanBatch(plannedFor_);
    }
    if (average_.Count() != options_.AverageCount()) {
        average_.SetCount(options_.AverageCount());
    }
    const BatchOutcome batch = link_.TakeBatch(plan_, batchCounts_);
    misses_ += batch.misses;
    if (batch.accepted > 0) {
        PublishReadings(batch);
    } else {
        // The failure has set the stop request; listeners learn that nothing came.
        feed_.Publish(
            {WallClockMicroseconds(), batch.status, newestCount_, std::nullopt,
             m_.SelectedRange,
             view_.FullCalibrationState() == 1 ? CalibrationMode::Table : CalibrationMode::Quick,
             std::nullopt});
    }
    pump_.RunPendingEvents();
}

void Acquisition::PublishReadings(const BatchOutcome& batch) {
    const auto accepted = static_cast<std::size_t>(batch.accepted);
    const int rule = view_.FullCalibrationState();
    const CalibrationMode mode = rule == 1 ? CalibrationMode::Table : CalibrationMode::Quick;
    // The batch's readings were taken evenly over the time since the pass before.
    const qint64 nowUs = WallClockMicroseconds();
    const qint64 spanUs = std::max<qint64>(0, nowUs - lastPassUs_);
    lastPassUs_ = nowUs;
    uint32_t sum = 0;
    Reading reading{0, ReadingStatus::Ok, 0, std::nullopt, m_.SelectedRange, mode, std::nullopt};
    for (std::size_t i = 0; i < accepted; ++i) {
        const uint16_t count = batchCounts_[i];
        sum += count;
        reading.timeUs =
            nowUs - spanUs * static_cast<qint64>(accepted - 1 - i) / static_cast<qint64>(accepted);
        reading.count = count;
        reading.levelDbm = LevelByRule(m_, rule, static_cast<float>(count));
        if (reading.levelDbm) {
            reading.averageDbm = average_.Add(static_cast<double>(*reading.levelDbm));
        }
        feed_.Publish(reading);
    }
    readingCount_ += batch.accepted;
    ShowCount(static_cast<uint16_t>((sum + accepted / 2) / accepted));
}

void Acquisition::Stop() {
    store_.WriteSetting(SettingKeys::Active, QStringLiteral("N"));
    m_.StopRequested = true;
    view_.SetRateTimerEnabled(false);
}

void Acquisition::TimerTick() {
    view_.SetPerSecondText(QString::number(readingCount_));
    feed_.PublishTally(readingCount_, misses_);
    readingCount_ = 0;
}
