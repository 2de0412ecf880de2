#include "ports/Delay.h"

#include <algorithm>
#include <cmath>

void Delay(Clock& clock, EventPump& pump, int64_t millisecondsTimes10000) {
    const double milliseconds = static_cast<double>(millisecondsTimes10000) / 10000.0;
    const double countsPerMs =
        std::nearbyint(static_cast<double>(clock.QueryPerformanceFrequency()) / 1000.0);
    int64_t start = 0;
    // A counter slower than 500 counts a second cannot time the wait: sleep as without one.
    if (countsPerMs <= 0.0 || !clock.QueryPerformanceCounter(start)) {
        clock.Sleep(static_cast<uint32_t>(std::max(0.0, std::nearbyint(milliseconds))));
        return;
    }
    for (;;) {
        pump.RunPendingEvents();
        int64_t now = 0;
        if (!clock.QueryPerformanceCounter(now)) {
            return;
        }
        const double elapsed =
            std::nearbyint(static_cast<double>(now - start) / countsPerMs * 10000.0) / 10000.0;
        if (elapsed >= milliseconds) {
            return;
        }
    }
}
