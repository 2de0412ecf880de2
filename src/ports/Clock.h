#pragma once

#include <cstdint>

// The high-resolution counter and sleep that Delay and the bounded meter waits read.
class Clock {
public:
    virtual ~Clock() = default;
    // Counts per second; 0 when there is no counter.
    virtual int64_t QueryPerformanceFrequency() = 0;
    // False when the counter cannot be read.
    virtual bool QueryPerformanceCounter(int64_t& counter) = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;
};

// The platform's monotonic clock, in nanoseconds.
class SteadyClock : public Clock {
public:
    int64_t QueryPerformanceFrequency() override;
    bool QueryPerformanceCounter(int64_t& counter) override;
    void Sleep(uint32_t milliseconds) override;
};

// A time limit on a wait that polls the meter back to back.
class Deadline {
public:
    Deadline(Clock& clock, int64_t milliseconds);
    bool Expired();

    // Without a counter the limit is counted in checks instead.
    static constexpr int64_t ChecksWithoutCounter = 200000;

private:
    Clock& clock_;
    int64_t end_ = 0;
    bool counted_ = false;
    int64_t checksLeft_ = ChecksWithoutCounter;
};

// Microseconds since the epoch by the system's wall clock: when a reading was taken.
int64_t WallClockMicroseconds();
