#include "meter/BatchAnswer.h"

#include "meter/Mpsse.h"

#include <algorithm>

namespace {
using namespace Mpsse;

// The outputs while selected: chip select and clock low.
bool SelectedPins(uint8_t pins) {
    return (pins & (PinChipSelect | PinClock)) == 0;
}
bool DeselectedPins(uint8_t pins) {
    return (pins & (PinChipSelect | PinClock)) == PinChipSelect;
}
constexpr uint8_t ReadyBitOfTransfer = 0x80;
} // namespace

BatchTally DecodeBatch(std::span<const uint8_t> answer, const BatchPlan& plan,
                       std::span<uint16_t> counts) {
    BatchTally tally;
    if (plan.pinReads < 1) {
        tally.misses = std::max(plan.cycles, 0);
        return tally;
    }
    const auto perCycle = static_cast<std::size_t>(plan.AnswerBytesPerCycle());
    const auto reads = static_cast<std::size_t>(plan.pinReads);
    const std::size_t cycles =
        std::min(static_cast<std::size_t>(std::max(plan.cycles, 0)), answer.size() / perCycle);
    tally.misses = std::max(plan.cycles, 0) - static_cast<int>(cycles);
    for (std::size_t cycle = 0; cycle < cycles; ++cycle) {
        const std::span<const uint8_t> bytes = answer.subspan(cycle * perCycle, perCycle);
        const bool framed =
            std::all_of(bytes.begin(), bytes.begin() + static_cast<long>(reads), SelectedPins) &&
            DeselectedPins(bytes[reads + 2]);
        const bool ready =
            (bytes[reads - 1] & PinDataIn) != 0 && (bytes[reads] & ReadyBitOfTransfer) != 0;
        if (framed && ready && static_cast<std::size_t>(tally.accepted) < counts.size()) {
            counts[static_cast<std::size_t>(tally.accepted++)] =
                DecodeCount(bytes[reads], bytes[reads + 1]);
        } else {
            ++tally.misses;
        }
    }
    return tally;
}
