#pragma once

#include "calibration/PointSampler.h"
#include "measure/MeasuringOptions.h"
#include "meter/BatchPlan.h"
#include "meter/MeterLink.h"
#include "state/SharedState.h"

#include <array>

// A calibration point's readings in fast mode: batches of conversion cycles for the converter's
// conversion time, as many in flight as the options say. Whatever is still in flight when the
// point has its readings is read away unused, so no reading of one level counts for the next.
class FastPointSampler : public PointSampler {
public:
    FastPointSampler(SharedState& state, MeterLink& link, const MeasuringOptions& options);

    std::optional<PointCounts> Measure(int readings, QString& failure) override;

private:
    SharedState& m_;
    MeterLink& link_;
    const MeasuringOptions& options_;
    std::array<uint16_t, BatchPlan::MaxCycles> counts_{};
};
