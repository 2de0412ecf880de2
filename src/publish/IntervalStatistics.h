#pragma once

#include "measure/Reading.h"

#include <QtGlobal>

#include <optional>

// What one publishing interval saw: every reading of it at the loop's full rate, levels with the
// offset and losses added. A value no reading gave stays empty rather than taking a default.
struct IntervalSummary {
    qint64 endUs = 0;
    // Readings the meter answered, failed passes, and fast cycles missed, in this interval.
    qint64 readings = 0;
    qint64 failures = 0;
    qint64 misses = 0;
    std::optional<double> lastDbm;
    std::optional<double> minDbm;
    std::optional<double> maxDbm;
    // The mean of the interval's levels taken as powers, in dBm.
    std::optional<double> meanDbm;
    // Of the interval's last measured reading.
    std::optional<float> uncertaintyDb;
    std::optional<double> offsetDb;
    std::optional<double> frequencyHz;
    std::optional<int> range;
    // Any reading of the interval was over or under range, or outside the frequency calibration.
    bool overRange = false;
    bool underRange = false;
    bool outsideCalibration = false;
};

// Folds the feed's readings into one summary per interval.
class IntervalStatistics {
public:
    // `addedDb`: the offset and losses the presentation adds to this reading's level.
    void Add(const Reading& reading, double addedDb);
    // The feed's count of fast cycles missed since the run started.
    void SetMissesSoFar(qint64 total);
    // The summary since the previous Take, ended at `endUs`; the next interval starts empty.
    IntervalSummary Take(qint64 endUs);

private:
    IntervalSummary current_;
    double powerSumW_ = 0.0;
    qint64 levels_ = 0;
    qint64 missesSoFar_ = 0;
    qint64 missesAtStart_ = 0;
};
