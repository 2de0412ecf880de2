#include "calibration/FastPointSampler.h"

#include <cmath>

namespace {

QString FailureText(ReadingStatus status) {
    switch (status) {
    case ReadingStatus::NotReady:
        return QStringLiteral("the converter was never ready");
    case ReadingStatus::Empty:
        return QStringLiteral("the converter gave no count: is it powered?");
    case ReadingStatus::NoAnswer:
        return QStringLiteral("the module stopped answering");
    case ReadingStatus::Failed:
    case ReadingStatus::Ok:
        break;
    }
    return QStringLiteral("a call to the meter's library failed (see the status line)");
}

} // namespace

FastPointSampler::FastPointSampler(SharedState& state, MeterLink& link,
                                   const MeasuringOptions& options)
    : m_(state), link_(link), options_(options) {}

std::optional<PointCounts> FastPointSampler::Measure(int readings, QString& failure) {
    if (!m_.DeviceOpen) {
        failure = QStringLiteral("the meter is not open");
        return std::nullopt;
    }
    const BatchPlan plan = PlanBatch(options_.ConversionTime());
    // Misses are allowed, but a converter that keeps missing must not hold the run for ever.
    const qint64 maxBatches = 4 * (qint64(readings) / plan.cycles + 1) + 16;
    PointCounts point;
    double mean = 0.0;
    double squares = 0.0;
    for (qint64 batch = 0; point.readings < readings; ++batch) {
        if (batch == maxBatches) {
            link_.DrainBatches();
            failure = QStringLiteral("only %1 of %2 conversions were ready in time")
                          .arg(point.readings)
                          .arg(readings);
            return std::nullopt;
        }
        const BatchOutcome outcome = link_.TakeBatch(plan, counts_, options_.BatchesInFlight());
        if (outcome.status != ReadingStatus::Ok || outcome.accepted <= 0) {
            failure = FailureText(outcome.status);
            return std::nullopt;
        }
        point.misses += outcome.misses;
        const int take = std::min(outcome.accepted, readings - point.readings);
        for (int i = 0; i < take; ++i) {
            // Welford's running mean and sum of squares: exact enough for a million counts.
            const double count = counts_.at(std::size_t(i));
            ++point.readings;
            const double delta = count - mean;
            mean += delta / point.readings;
            squares += delta * (count - mean);
        }
    }
    if (!link_.DrainBatches()) {
        failure = FailureText(ReadingStatus::Failed);
        return std::nullopt;
    }
    point.meanCount = mean;
    point.noiseCounts = point.readings > 1 ? std::sqrt(squares / (point.readings - 1)) : 0.0;
    return point;
}
