#pragma once

#include "calibration/FrequencyChoice.h"
#include "measure/MeasuringOptions.h"
#include "measure/ReadingFeed.h"
#include "measure/ReadingMaker.h"
#include "meter/MeterSet.h"
#include "ports/EventPump.h"
#include "state/SettingsStore.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

// Several meters measured together: in each pass every chosen meter takes one conversion, their
// cycles side by side (MeterSet::TakeReadings), so that each keeps nearly the rate it has alone.
// Each meter converts its counts by its own calibration and frequency, with its own settings
// (SettingsStore's per-meter view, keyed by the meter's name), and every reading names its meter.
//
// Normal cycles only: fast mode's batches belong to the single meter's loop. A pass publishes the
// readings in the set's order, then runs the pending events; the run ends at Stop, or once a
// meter has stopped (a failure ends that meter's readings, and a run of several needs them all).
class MeterSetAcquisition {
public:
    // One chosen meter, with what it measures by.
    struct Channel {
        Channel(MeterSet::Meter& meter, SettingsStore& shared, bool inheritShared);
        Channel(const Channel&) = delete;
        Channel& operator=(const Channel&) = delete;

        // "DL000001": what its readings carry.
        QString Id() const { return meter.module.Name(); }

        MeterSet::Meter& meter;
        SettingsStore store;
        MeasuringOptions options;
        FrequencyChoice frequency;
        ReadingMaker maker;
    };

    MeterSetAcquisition(MeterSet& set, SettingsStore& store, EventPump& pump);

    // Measures with the meters at `indexes` of the set, in that order; the first of the set takes
    // its settings from the single meter's where it has none of its own. Meters left out are
    // stopped, so that the passes leave them alone.
    void Choose(const std::vector<std::size_t>& indexes);
    std::size_t Count() const { return channels_.size(); }
    Channel& At(std::size_t index) { return *channels_.at(index); }

    void Start();
    void Stop() { stopRequested_ = true; }
    // Closing has begun: Start no longer begins a run.
    void BeginClosing() { closing_ = true; }
    // One pass: a reading from every chosen meter to the feed, then the pending events.
    void Pass();

    ReadingFeed& Feed() { return feed_; }
    // Passes since the run started.
    qint64 Passes() const { return passes_; }

private:
    // Every chosen meter is open and not stopped.
    bool AllMeasuring() const;

    MeterSet& set_;
    SettingsStore& store_;
    EventPump& pump_;
    ReadingFeed feed_;
    std::vector<std::unique_ptr<Channel>> channels_;
    bool stopRequested_ = false;
    bool closing_ = false;
    qint64 passes_ = 0;
};
