#include "calibration/AverageReadings.h"

#include <cmath>
#include <cstdint>

namespace {
constexpr int ReadingsPerMean = 32;
} // namespace

std::optional<float> AverageReadings(Module1& state, MeterLink& link, EventPump& pump) {
    if (!state.DeviceOpen) {
        return std::nullopt;
    }
    state.StopRequested = true;
    pump.RunPendingEvents();

    float sum = 0.0f;
    for (int i = 0; i < ReadingsPerMean; ++i) {
        link.TakeReading();
        sum += state.LastReading;
    }
    // Adding half the divisor before the integer division rounds the mean half up; the sum
    // itself goes to a whole number by the default rounding, nearest with ties to even.
    const auto whole = static_cast<int32_t>(std::lrint(sum + ReadingsPerMean / 2));
    return static_cast<float>(whole / ReadingsPerMean);
}

QString CountText(float count) {
    return QString::number(std::lround(count));
}
