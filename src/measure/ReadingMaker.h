#pragma once

#include "measure/LevelSpread.h"
#include "measure/MeasuringOptions.h"
#include "measure/PowerAverage.h"
#include "measure/Reading.h"
#include "state/SharedState.h"

#include <QString>

#include <cstdint>

// What one meter's counts become: each count's level by the meter's calibration, the user's
// average over the newest levels, and the uncertainty, whose noise term comes from the spread of
// the newest levels. The averaging count follows the meter's options.
class ReadingMaker {
public:
    ReadingMaker(const SharedState& state, const MeasuringOptions& options);

    // A run begins: no level of an earlier run is averaged in.
    void Restart();
    // The averaging count and the spread's window follow the options.
    void FollowAveraging();
    // A reading of `count` by the calibration rule `rule` (the Full Calibration state).
    Reading Measured(qint64 timeUs, uint16_t count, int rule);
    // A reading that gave no count: nothing in it may pass for a measured level.
    Reading Unmeasured(qint64 timeUs, ReadingStatus status, int rule) const;

    // The meter each reading names; empty for the single meter.
    void SetMeter(const QString& meter) { meter_ = meter; }

private:
    const SharedState& m_;
    const MeasuringOptions& options_;
    PowerAverage average_;
    LevelSpread spread_;
    QString meter_;
};
