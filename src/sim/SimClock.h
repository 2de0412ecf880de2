#pragma once

#include <chrono>

using SimTime = std::chrono::nanoseconds;

// The time source of the simulated USB link, injectable so its delays are testable without waiting.
class SimClock {
public:
    virtual ~SimClock() = default;
    virtual SimTime Now() = 0;
};

class SteadySimClock : public SimClock {
public:
    SimTime Now() override {
        return std::chrono::duration_cast<SimTime>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};
