#pragma once

#include <array>
#include <optional>

// The mean power of the newest `Count()` levels, as dBm: a moving average in the power domain,
// so a quiet reading comes from many noisy ones without the log curve biasing it low.
class PowerAverage {
public:
    static constexpr int MaxCount = 1024;

    // Clamped to 1..MaxCount; starts afresh.
    void SetCount(int count);
    int Count() const { return count_; }
    void Reset();

    // Adds a level and gives the mean of the window. A level that is not finite is left out and
    // the mean stays what it was (empty before the first level).
    std::optional<double> Add(double levelDbm);

private:
    std::array<double, MaxCount> watts_{};
    int count_ = 1;
    int filled_ = 0;
    int next_ = 0;
    double sum_ = 0.0;
    // The running sum drifts by rounding; it is summed afresh once a window has gone by.
    int sinceExact_ = 0;
    std::optional<double> mean_;
};
