/*
 * Keeps a ring of levels with a running mean and sum of squared deviations, from which the sample
 * standard deviation follows without a pass over the window. Add fills the ring, then overwrites
 * its oldest entry, and calls SumAfresh after every count_ levels.
 */
#include "measure/LevelSpread.h"

#include <algorithm>
#include <cmath>

void LevelSpread::SetCount(int count) {
    count_ = std::clamp(count, 2, MaxCount);
    Reset();
}

void LevelSpread::Reset() {
    filled_ = 0;
    next_ = 0;
    mean_ = 0.0;
    squares_ = 0.0;
    sinceExact_ = 0;
}

void LevelSpread::Add(double levelDbm) {
    if (!std::isfinite(levelDbm)) {
        return;
    }
    double& slot = levels_[static_cast<std::size_t>(next_)];
    if (filled_ < count_) {
        // Welford's step for one more value.
        ++filled_;
        const double delta = levelDbm - mean_;
        mean_ += delta / filled_;
        squares_ += delta * (levelDbm - mean_);
    } else {
        // The newest replaces the oldest: the same step for a value exchanged.
        const double oldest = slot;
        const double oldMean = mean_;
        mean_ += (levelDbm - oldest) / count_;
        // With a window of 1 and 3, adding 5 moves the mean from 2 to 4, and the sum stays 2 + 4 *
        // (5 - 4 + 1 - 2) = 2, as 3 and 5 require.
        squares_ += (levelDbm - oldest) * (levelDbm - mean_ + oldest - oldMean);
    }
    slot = levelDbm;
    next_ = (next_ + 1) % count_;
    if (++sinceExact_ >= count_) {
        SumAfresh();
    }
}

void LevelSpread::SumAfresh() {
    const auto begin = levels_.begin();
    // The ring fills from element 0, so the first filled_ elements are the whole window wherever
    // next_ stands.
    const auto end = begin + filled_;
    double sum = 0.0;
    std::for_each(begin, end, [&sum](double level) { sum += level; });
    mean_ = sum / filled_;
    squares_ = 0.0;
    std::for_each(begin, end,
                  [this](double level) { squares_ += (level - mean_) * (level - mean_); });
    sinceExact_ = 0;
}

std::optional<double> LevelSpread::SpreadDb() const {
    if (filled_ < 2) {
        return std::nullopt;
    }
    // Rounding can leave the sum a little below zero, which would make the root NaN.
    return std::sqrt(std::max(squares_, 0.0) / (filled_ - 1));
}
