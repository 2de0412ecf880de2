#include "ports/Clock.h"

#include <chrono>
#include <thread>

int64_t SteadyClock::QueryPerformanceFrequency() {
    return 1'000'000'000;
}

bool SteadyClock::QueryPerformanceCounter(int64_t& counter) {
    counter = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    return true;
}

void SteadyClock::Sleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

Deadline::Deadline(Clock& clock, int64_t milliseconds) : clock_(clock) {
    const int64_t frequency = clock_.QueryPerformanceFrequency();
    int64_t now = 0;
    if (frequency > 0 && clock_.QueryPerformanceCounter(now)) {
        end_ = now + frequency / 1000 * milliseconds;
        counted_ = true;
    }
}

bool Deadline::Expired() {
    int64_t now = 0;
    if (counted_ && clock_.QueryPerformanceCounter(now)) {
        return now >= end_;
    }
    return --checksLeft_ < 0;
}

int64_t WallClockMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
