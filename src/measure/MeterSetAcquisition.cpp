#include "measure/MeterSetAcquisition.h"

#include "ports/Clock.h"
#include "ports/LogCategories.h"

#include <algorithm>

MeterSetAcquisition::Channel::Channel(MeterSet::Meter& meter, SettingsStore& shared,
                                      bool inheritShared)
    : meter(meter), store(shared, meter.module.Name(), inheritShared), options(store),
      frequency(meter.state, store), maker(meter.state, options) {
    maker.SetMeter(Id());
}

MeterSetAcquisition::MeterSetAcquisition(MeterSet& set, SettingsStore& store, EventPump& pump)
    : set_(set), store_(store), pump_(pump) {}

void MeterSetAcquisition::Choose(const std::vector<std::size_t>& indexes) {
    channels_.clear();
    for (std::size_t index = 0; index < set_.Count(); ++index) {
        const bool chosen = std::find(indexes.begin(), indexes.end(), index) != indexes.end();
        set_.At(index).state.StopRequested = !chosen;
    }
    for (const std::size_t index : indexes) {
        channels_.push_back(std::make_unique<Channel>(set_.At(index), store_, index == 0));
    }
}

bool MeterSetAcquisition::AllMeasuring() const {
    return !channels_.empty() &&
           std::all_of(channels_.begin(), channels_.end(),
                       [](const auto& channel) { return MeterSet::Measuring(channel->meter); });
}

void MeterSetAcquisition::Start() {
    if (closing_ || !AllMeasuring()) {
        return;
    }
    stopRequested_ = false;
    passes_ = 0;
    for (const auto& channel : channels_) {
        channel->maker.Restart();
    }
    qCDebug(lcMeasure) << "measuring started on" << channels_.size() << "meters";
    do {
        Pass();
    } while (!stopRequested_ && AllMeasuring());
    qCDebug(lcMeasure) << "measuring ended";
    feed_.PublishStopped();
}

void MeterSetAcquisition::Pass() {
    for (const auto& channel : channels_) {
        channel->maker.FollowAveraging();
    }
    const std::vector<std::optional<ReadingOutcome>> outcomes = set_.TakeReadings();
    const qint64 timeUs = WallClockMicroseconds();
    ++passes_;
    for (const auto& channel : channels_) {
        // The set's meters are in its own order; a channel finds its meter's outcome by address.
        std::optional<ReadingOutcome> outcome;
        for (std::size_t index = 0; index < set_.Count() && index < outcomes.size(); ++index) {
            if (&set_.At(index) == &channel->meter) {
                outcome = outcomes[index];
            }
        }
        if (!outcome) {
            continue;
        }
        const int rule = channel->meter.lamp.FullCalibrationState();
        feed_.Publish(outcome->Ok() ? channel->maker.Measured(timeUs, outcome->count, rule)
                                    : channel->maker.Unmeasured(timeUs, outcome->status, rule));
    }
    pump_.RunPendingEvents();
}
