#pragma once

#include "measure/Reading.h"

#include <optional>

enum class Decimation {
    EveryReading,
    // Every n-th reading as it came.
    EveryNth,
    // One row for each n readings: their mean count and mean power, at the last one's time,
    // flagged over (or under) when any of them was.
    MeanOfN,
};

// Thins a stream of readings for a log that need not keep every one (fast mode gives over ten
// thousand a second).
class ReadingDecimator {
public:
    static constexpr int MaxFactor = 1'000'000;

    // Clamps n to 1..MaxFactor and starts a fresh group.
    void Set(Decimation mode, int n);
    // Starts a fresh group: for a new log, which owes nothing to the readings of the last.
    void Restart();
    Decimation Mode() const { return mode_; }
    int Factor() const { return factor_; }

    // The reading to log in place of this one, if any.
    std::optional<Reading> Take(const Reading& reading);

private:
    Decimation mode_ = Decimation::EveryReading;
    int factor_ = 1;
    int seen_ = 0;
    uint64_t countSum_ = 0;
    double wattsSum_ = 0.0;
    int levels_ = 0;
    bool over_ = false;
    bool under_ = false;
};
