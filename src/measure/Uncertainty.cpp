/*
 * Builds the uncertainty budget of one level. The inputs are checked first, so the formulas below
 * need no guards of their own. Each contribution is then scaled to its share of the 95 % interval
 * by the divisor of its distribution, and the shares are combined root-sum-square once the spread
 * is known.
 */
#include "measure/Uncertainty.h"

#include <algorithm>
#include <cmath>

namespace {

double ReflectionMagnitude(double returnLossDb) {
    return std::pow(10.0, -returnLossDb / 20.0);
}

bool NotBelowZero(double value) {
    return std::isfinite(value) && value >= 0.0;
}

// A test with isfinite would refuse the infinite return loss of a perfect match.
bool ValidReturnLoss(double returnLossDb) {
    return !std::isnan(returnLossDb) && returnLossDb > 0.0;
}

bool Valid(const UncertaintyInputs& in) {
    return NotBelowZero(in.calibrationDb) && std::isfinite(in.levelDistanceDb) &&
           std::isfinite(in.frequencyRatio) && in.frequencyRatio > 0.0 &&
           NotBelowZero(in.interpolation.levelSlopeDbPerDb) &&
           NotBelowZero(in.interpolation.frequencySlopeDbPerOctave) &&
           ValidReturnLoss(in.sourceReturnLossDb) && ValidReturnLoss(in.sensorReturnLossDb) &&
           (!in.readingSpreadDb || NotBelowZero(*in.readingSpreadDb)) && in.averagingCount >= 1;
}

} // namespace

MismatchLimits MismatchLimitsDb(double sourceReturnLossDb, double sensorReturnLossDb) {
    const double product =
        ReflectionMagnitude(sourceReturnLossDb) * ReflectionMagnitude(sensorReturnLossDb);
    // Two return losses of 20 dB reflect 0.1 each, product 0.01: the limits are +0.0864 and
    // -0.0873 dB. The lower one is the larger in magnitude unless the product is 0.
    return {20.0 * std::log10(1.0 + product), 20.0 * std::log10(1.0 - product)};
}

std::optional<UncertaintyBudget> LevelUncertainty(const UncertaintyInputs& in) {
    if (!Valid(in)) {
        return std::nullopt;
    }
    const double rectangular = std::sqrt(3.0);
    const double uShaped = std::sqrt(2.0);

    UncertaintyBudget budget;
    budget.calibrationDb = in.calibrationDb;
    budget.levelInterpolationDb = CoverageFactor * in.interpolation.levelSlopeDbPerDb *
                                  std::abs(in.levelDistanceDb) / rectangular;
    // The magnitude of the logarithm makes the ratio's direction irrelevant: 2 and 0.5 are both
    // one octave, with the default slope 1.96 x 0.2 / sqrt(3) = 0.226 dB.
    budget.frequencyInterpolationDb = CoverageFactor * in.interpolation.frequencySlopeDbPerOctave *
                                      std::abs(std::log2(in.frequencyRatio)) / rectangular;
    const MismatchLimits limits = MismatchLimitsDb(in.sourceReturnLossDb, in.sensorReturnLossDb);
    budget.mismatchDb =
        CoverageFactor * std::max(std::abs(limits.upperDb), std::abs(limits.lowerDb)) / uShaped;
    if (!in.readingSpreadDb) {
        return budget;
    }
    // A spread of 0.1 dB averaged over 16 readings gives 1.96 x 0.1 / 4 = 0.049 dB.
    budget.noiseDb = CoverageFactor * *in.readingSpreadDb / std::sqrt(in.averagingCount);
    budget.totalDb =
        std::sqrt(budget.calibrationDb * budget.calibrationDb +
                  budget.levelInterpolationDb * budget.levelInterpolationDb +
                  budget.frequencyInterpolationDb * budget.frequencyInterpolationDb +
                  budget.mismatchDb * budget.mismatchDb + *budget.noiseDb * *budget.noiseDb);
    return budget;
}
