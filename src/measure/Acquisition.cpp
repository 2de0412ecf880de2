#include "measure/Acquisition.h"

#include "measure/LevelConversion.h"
#include "measure/RangeLimits.h"
#include "meter/SideBySide.h"
#include "ports/Clock.h"
#include "ports/LogCategories.h"
#include "state/SettingKeys.h"

#include <algorithm>

Acquisition::Acquisition(SharedState& state, MeterLink& link, MainView& view, SettingsStore& store,
                         EventPump& pump)
    : m_(state), link_(link), view_(view), store_(store), pump_(pump), options_(store),
      frequency_(state, store), maker_(state, options_) {
    QObject::connect(&standIn_, &QTimer::timeout, [this] { StandIn(); });
}

void Acquisition::Start() {
    if (!m_.DeviceOpen || closing_ || !m_.MeterHeldBy.isEmpty()) {
        return;
    }
    m_.StopRequested = false;
    misses_ = 0;
    // A run's levels come from its own counts only: nothing of an earlier run, nor empty slots.
    history_.Clear();
    maker_.Restart();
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
    // A batch still in flight ran after the run was asked to end: its answer is read away, its
    // counts unused.
    link_.DrainBatches();
    MarkLevelOld();
    store_.WriteSetting(SettingKeys::Active, QStringLiteral("N"));
    qCDebug(lcMeasure) << "measuring ended; device open:" << m_.DeviceOpen;
    feed_.PublishStopped();
}

void Acquisition::StartOver(const QString& why) {
    link_.DrainBatches();
    history_.Clear();
    maker_.Restart();
    MarkLevelOld();
    feed_.PublishPaused(WallClockMicroseconds(), why);
}

Reading Acquisition::Unmeasured(qint64 timeUs, ReadingStatus status) const {
    return maker_.Unmeasured(timeUs, status, view_.FullCalibrationState());
}

void Acquisition::ShowCount(uint16_t count) {
    history_.Add(count);
    view_.SetRawCountText(QString::number(count));
    const Correction shown = ShowLevel(m_, view_, store_, *history_.Mean());
    if (!shown.levelDbm) {
        // The level shown stays from an earlier count.
        view_.SetLevelCurrent(false);
        return;
    }
    view_.SetLevelCurrent(true);
    if (shown.flag != RangeFlag::None) {
        view_.SetStatus(StatusColour::Amber, QString::fromLatin1(RangeFlagText(shown.flag)));
    } else if (shown.outsideCalibration) {
        view_.SetStatus(StatusColour::Amber, OutsideCalibrationText());
    }
}

void Acquisition::MarkLevelOld() {
    view_.SetLevelCurrent(false);
}

void Acquisition::Pass() {
    TakeOne();
    RunEvents();
}

void Acquisition::FastPass() {
    TakeBatch();
    RunEvents();
}

void Acquisition::RunEvents() {
    // The watch runs while the loop does; a pass that gets here tells it the loop is alive, so the
    // measuring path pays for a count, not for a timer's restart.
    ++eventDepth_;
    ++eventPasses_;
    if (!standIn_.isActive()) {
        standIn_.start(StandInAfterMs);
    }
    pump_.RunPendingEvents();
    --eventDepth_;
}

void Acquisition::StandIn() {
    // Outside every pass's events the loop has ended: nothing to stand in for.
    if (eventDepth_ == 0 || m_.StopRequested || !m_.DeviceOpen || closing_) {
        standIn_.stop();
        pauseTold_ = false;
        return;
    }
    if (eventPasses_ != passesSeen_) {
        passesSeen_ = eventPasses_;
        pauseTold_ = false;
        standIn_.setInterval(StandInAfterMs);
        return;
    }
    if (!m_.MeterHeldBy.isEmpty()) {
        if (!pauseTold_) {
            pauseTold_ = true;
            // The holder's exchanges must find nothing of the loop's in the module.
            link_.DrainBatches();
            MarkLevelOld();
            feed_.PublishPaused(WallClockMicroseconds(), m_.MeterHeldBy);
        }
        standIn_.setInterval(StandInAfterMs);
        return;
    }
    // As the loop would, back to back.
    standIn_.setInterval(0);
    if (options_.Speed() == MeasuringSpeed::Fast) {
        TakeBatch();
    } else {
        TakeOne();
    }
}

void Acquisition::TakeOne() {
    maker_.FollowAveraging();
    passLinks_.assign(1, &link_);
    bool beside = false;
    for (CompanionMeter* companion : companions_) {
        passLinks_.push_back(companion->Link());
        beside = beside || passLinks_.back() != nullptr;
    }
    std::vector<std::optional<ReadingOutcome>> besideOutcomes;
    ReadingOutcome outcome;
    if (beside) {
        for (CompanionMeter* companion : companions_) {
            companion->HoldMessages();
        }
        besideOutcomes = TakeSideBySide(passLinks_);
        for (CompanionMeter* companion : companions_) {
            companion->ReleaseMessages();
        }
        outcome = besideOutcomes.at(0).value_or(ReadingOutcome{});
    } else {
        outcome = link_.TakeReading();
    }
    const qint64 timeUs = WallClockMicroseconds();
    ++readingCount_;
    for (std::size_t index = 1; index < besideOutcomes.size(); ++index) {
        if (besideOutcomes[index]) {
            companions_.at(index - 1)->Take(timeUs, *besideOutcomes[index]);
        }
    }
    // Only a count the converter declared ready is a reading; any other outcome has set the
    // stop request and leaves the history and the level as they were, shown as old.
    if (!outcome.Ok()) {
        if (outcome.status == ReadingStatus::NotReady || outcome.status == ReadingStatus::Empty) {
            view_.SetRawCountText(QString::number(outcome.count));
        }
        MarkLevelOld();
        feed_.Publish(Unmeasured(timeUs, outcome.status));
        return;
    }
    const int rule = view_.FullCalibrationState();
    const Reading reading = maker_.Measured(timeUs, outcome.count, rule);
    ShowCount(outcome.count);
    feed_.Publish(reading);
}

void Acquisition::TakeBatch() {
    if (plannedFor_ != options_.ConversionTime()) {
        plannedFor_ = options_.ConversionTime();
        plan_ = PlanBatch(plannedFor_);
    }
    maker_.FollowAveraging();
    // A batch left in flight by the pass before was written before that pass's answer was read;
    // the engine reached it once the batch ahead of it was done. Its cycles are placed after the
    // readings already published, so times keep the readings' order.
    const qint64 startUs =
        link_.BatchesInFlightCount() > 0 ? lastBatchEndUs_ : WallClockMicroseconds();
    const BatchOutcome batch = link_.TakeBatch(plan_, batchCounts_, options_.BatchesInFlight());
    const qint64 endUs = WallClockMicroseconds();
    lastBatchEndUs_ = endUs;
    misses_ += batch.misses;
    if (batch.accepted > 0) {
        PublishReadings(batch, startUs, endUs);
    } else {
        // The failure has set the stop request; listeners learn that nothing came.
        MarkLevelOld();
        feed_.Publish(Unmeasured(endUs, batch.status));
    }
}

void Acquisition::PublishReadings(const BatchOutcome& batch, qint64 startUs, qint64 endUs) {
    const auto accepted = static_cast<std::size_t>(batch.accepted);
    const int rule = view_.FullCalibrationState();
    // The batch's cycles ran evenly between its start (the write that staged it, or the answer of
    // the batch ahead of it) and the read that brought their answers; none of them before.
    const qint64 spanUs = std::max<qint64>(0, endUs - startUs);
    uint32_t sum = 0;
    for (std::size_t i = 0; i < accepted; ++i) {
        const uint16_t count = batchCounts_.at(i);
        sum += count;
        const qint64 timeUs =
            startUs + spanUs * static_cast<qint64>(i + 1) / static_cast<qint64>(accepted);
        feed_.Publish(maker_.Measured(timeUs, count, rule));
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
