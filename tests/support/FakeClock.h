#pragma once

#include "ports/Clock.h"

#include <cstdint>
#include <vector>

// A counter that advances by a fixed step on every read, so waits expire without sleeping.
class FakeClock : public Clock {
public:
    int64_t QueryPerformanceFrequency() override { return frequency; }
    bool QueryPerformanceCounter(int64_t& counter) override {
        ++reads;
        if (!counterAvailable) {
            return false;
        }
        now += step;
        counter = now;
        return true;
    }
    void Sleep(uint32_t milliseconds) override {
        sleeps.push_back(milliseconds);
        now += static_cast<int64_t>(milliseconds) * frequency / 1000;
    }

    int64_t frequency = 1'000'000; // one count per microsecond
    int64_t step = 1;
    int64_t now = 0;
    bool counterAvailable = true;
    int reads = 0;
    std::vector<uint32_t> sleeps;
};
