// Stored settings text back to values, and values to text and back.

#include "FuzzCheck.h"
#include "state/SettingConversions.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// Seven significant digits are stored: the text read back is the value rounded to them (at most
// half a unit of the seventh digit), then to the nearest float (at most half a float step).
bool WithinSevenDigits(float original, float back) {
    const double magnitude = std::fabs(static_cast<double>(original));
    const double error = std::fabs(static_cast<double>(back) - static_cast<double>(original));
    return error <= (5e-7 + 0x1p-24) * magnitude + std::numeric_limits<float>::denorm_min();
}

void CheckRoundTrip(float value) {
    if (!std::isfinite(value)) {
        return;
    }
    const QString text = SingleToText(value);
    const std::optional<float> back = TextToSingle(text);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(WithinSevenDigits(value, *back));
    // The text is already rounded: writing what was read gives the same text.
    FUZZ_CHECK(SingleToText(*back) == text);
    // Whole numbers below 10^7, every count among them, have at most seven digits: exact.
    if (value == std::trunc(value) && std::fabs(value) < 1e7f) {
        FUZZ_CHECK(*back == value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    if (const std::optional<float> value = TextToSingle(text)) {
        FUZZ_CHECK(std::isfinite(*value));
        CheckRoundTrip(*value);
    }
    if (const std::optional<int> state = TextToCheckState(text)) {
        FUZZ_CHECK(*state == 0 || *state == 1);
        FUZZ_CHECK(TextToCheckState(CheckStateToText(*state)) == state);
    }

    // The first four bytes as a float's bit pattern: values no text above would reach.
    if (size >= sizeof(float)) {
        float value = 0;
        std::memcpy(&value, data, sizeof value);
        CheckRoundTrip(value);
    }
    return 0;
}
