#include "calibration/AverageReadings.h"

#include <cmath>
#include <cstdint>

namespace {
constexpr int ReadingsPerMean = 32;
} // namespace

std::optional<float> AverageReadings(SharedState& state, MeterLink& link, EventPump& pump,
                                     Prompts& prompts) {
    if (!state.DeviceOpen) {
        return std::nullopt;
    }
    state.StopRequested = true;
    pump.RunPendingEvents();

    float sum = 0.0f;
    for (int i = 0; i < ReadingsPerMean; ++i) {
        // A Re-connect run by the pending events may have left the meter closed.
        if (!state.DeviceOpen) {
            return std::nullopt;
        }
        const ReadingOutcome reading = link.TakeReading();
        if (reading.status == ReadingStatus::Failed) {
            return std::nullopt;
        }
        if (!reading.Ok()) {
            link.SetStatus(StatusColour::Yellow, MeterLink::NoReadingText);
            prompts.Inform(MeterLink::NoReadingText +
                           QStringLiteral("\n\nThe calibration measurement stopped at reading %1 "
                                          "of %2; no value was stored.")
                               .arg(i + 1)
                               .arg(ReadingsPerMean));
            return std::nullopt;
        }
        sum += static_cast<float>(reading.count);
    }
    // Adding half the divisor before the integer division rounds the mean half up; the sum
    // itself goes to a whole number by the default rounding, nearest with ties to even.
    const auto whole = static_cast<int32_t>(std::lrint(sum + ReadingsPerMean / 2));
    return static_cast<float>(whole / ReadingsPerMean);
}

QString CountText(float count) {
    return QString::number(std::lround(count));
}
