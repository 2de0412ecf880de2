/*
 * Bends one reference line to get the count: the slope and the intercept shift both start from the
 * same held log distance, so they agree on the frequency.
 */
#include "sim/DetectorLaw.h"

#include <algorithm>
#include <cmath>

namespace DetectorLaw {

namespace {

double Decades(double frequencyHz) {
    // NaN and infinity count as the reference frequency (x = 0); zero and negative values are
    // raised to LowestHz, which keeps log10 finite.
    const double held = std::isfinite(frequencyHz) ? std::clamp(frequencyHz, LowestHz, HighestHz)
                                                   : ReferenceFrequencyHz;
    return std::log10(held / ReferenceFrequencyHz);
}

} // namespace

double SlopeFactor(double frequencyHz) {
    const double x = Decades(frequencyHz);
    return 1.0 - 0.04 * x - 0.02 * x * x;
}

double InterceptShiftDb(double frequencyHz) {
    const double x = Decades(frequencyHz);
    return -2.0 * x + 0.5 * x * x;
}

double Counts(const DetectorCurve& atReference, double levelDbm, double frequencyHz) {
    return atReference.countAtMinus80 + atReference.countsPerDb * SlopeFactor(frequencyHz) *
                                            (levelDbm + 80.0 - InterceptShiftDb(frequencyHz));
}

} // namespace DetectorLaw
