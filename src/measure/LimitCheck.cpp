/*
 * Judges a level against two optional limits, where a missing limit cannot be failed and a verdict
 * of None does not count as a failure.
 */
#include "measure/LimitCheck.h"

#include <cmath>

LimitVerdict LimitCheck::Judge(std::optional<double> levelDbm) const {
    if (!enabled || !levelDbm || std::isnan(*levelDbm)) {
        return LimitVerdict::None;
    }
    if (upperDbm && *levelDbm > *upperDbm) {
        return LimitVerdict::FailHigh;
    }
    if (lowerDbm && *levelDbm < *lowerDbm) {
        return LimitVerdict::FailLow;
    }
    return LimitVerdict::Pass;
}

bool IsFailure(LimitVerdict verdict) {
    return verdict == LimitVerdict::FailHigh || verdict == LimitVerdict::FailLow;
}
