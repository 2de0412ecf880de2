#pragma once

#include <array>
#include <optional>

// The spread of the newest `Count()` single levels: their sample standard deviation in dB, for
// the noise term of a level's uncertainty (Uncertainty.h). Updated in constant time per level,
// without allocating: a window of levels kept in place, with its mean and sum of squared
// deviations moved along as a level comes in and the oldest goes.
class LevelSpread {
public:
    static constexpr int MaxCount = 1024;

    // Clamped to 2..MaxCount; starts afresh.
    void SetCount(int count);
    int Count() const { return count_; }
    void Reset();

    // A level that is not finite is left out.
    void Add(double levelDbm);
    // How many levels the window holds.
    int Filled() const { return filled_; }
    // Empty below two levels.
    std::optional<double> SpreadDb() const;

private:
    void SumAfresh();

    std::array<double, MaxCount> levels_{};
    int count_ = 32;
    int filled_ = 0;
    int next_ = 0;
    double mean_ = 0.0;
    // The sum of squared deviations from the mean.
    double squares_ = 0.0;
    // Moving both along drifts by rounding; they are summed afresh once a window has gone by.
    int sinceExact_ = 0;
};
