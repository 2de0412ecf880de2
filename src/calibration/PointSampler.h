#pragma once

#include <QString>

#include <optional>

// The counts of one calibration point.
struct PointCounts {
    double meanCount = 0.0;
    // Standard deviation of the single counts.
    double noiseCounts = 0.0;
    int readings = 0;
    // Conversions that were not ready in time and so gave no count.
    qint64 misses = 0;
};

// Takes a calibration point's readings from the meter.
class PointSampler {
public:
    virtual ~PointSampler() = default;
    // `readings` counts back to back; empty, with `failure` for the user, when the meter failed.
    virtual std::optional<PointCounts> Measure(int readings, QString& failure) = 0;
};
