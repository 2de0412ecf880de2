/*
 * Averages in watts over a ring with a running sum and converts the mean back to dBm: 0 and -10
 * dBm give 0.55 mW, about -2.6 dBm, not -5.
 */
#include "measure/PowerAverage.h"

#include "measure/Power.h"

#include <algorithm>
#include <cmath>
#include <numeric>

void PowerAverage::SetCount(int count) {
    count_ = std::clamp(count, 1, MaxCount);
    Reset();
}

void PowerAverage::Reset() {
    filled_ = 0;
    next_ = 0;
    sum_ = 0.0;
    sinceExact_ = 0;
    mean_.reset();
}

std::optional<double> PowerAverage::Add(double levelDbm) {
    if (!std::isfinite(levelDbm)) {
        return mean_;
    }
    // A window of one returns the level itself, without rounding from a trip through watts.
    if (count_ == 1) {
        mean_ = levelDbm;
        return mean_;
    }
    const double watts = DbmToWatts(levelDbm);
    double& slot = watts_[static_cast<std::size_t>(next_)];
    if (filled_ == count_) {
        sum_ -= slot;
    } else {
        ++filled_;
    }
    slot = watts;
    sum_ += watts;
    next_ = (next_ + 1) % count_;
    if (++sinceExact_ >= count_) {
        sum_ = std::accumulate(watts_.begin(), watts_.begin() + filled_, 0.0);
        sinceExact_ = 0;
    }
    // A level low enough to underflow to 0 W leaves no sum to take a logarithm of, so the level
    // itself stands in.
    mean_ = sum_ > 0.0 ? WattsToDbm(sum_ / filled_) : levelDbm;
    return mean_;
}
