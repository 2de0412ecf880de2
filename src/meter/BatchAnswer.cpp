/*
 * Recognises a batch's answer by its header and takes the converter's counts out of it.
 * DecodeBatch checks the header, then steps through the whole cycles received, testing each
 * cycle's pin reads before its two result bytes are believed. Accepted counts are packed without
 * gaps, so a count's index is not its cycle's number, and accepted and missed cycles add up to
 * those planned.
 */
#include "meter/BatchAnswer.h"

#include "meter/Mpsse.h"

#include <algorithm>

namespace {
using namespace Mpsse;

// The outputs as the link drives them: while selected, chip select, clock and data out low.
bool SelectedPins(uint8_t pins) {
    return (pins & PinDirections) == 0;
}
bool DeselectedPins(uint8_t pins) {
    return (pins & PinDirections) == PinChipSelect;
}
constexpr uint8_t ReadyBitOfTransfer = 0x80;
} // namespace

bool BeginsBatchAnswer(std::span<const uint8_t> answer, uint8_t tag) {
    return answer.size() >= static_cast<std::size_t>(BatchPlan::HeaderAnswerBytes) &&
           answer[0] == BadCommand && answer[1] == tag && DeselectedPins(answer[2]);
}

BatchTally DecodeBatch(std::span<const uint8_t> answer, const BatchPlan& plan, uint8_t tag,
                       std::span<uint16_t> counts) {
    BatchTally tally;
    const int planned = std::max(plan.cycles, 0);
    tally.ours = BeginsBatchAnswer(answer, tag);
    // Without a pin read, the index reads - 1 below would wrap round.
    if (!tally.ours || plan.pinReads < 1) {
        tally.misses = planned;
        return tally;
    }
    const auto perCycle = static_cast<std::size_t>(plan.AnswerBytesPerCycle());
    const auto reads = static_cast<std::size_t>(plan.pinReads);
    const auto header = static_cast<std::size_t>(BatchPlan::HeaderAnswerBytes);
    // Only whole cycles are decoded: with 10 planned and 7.5 received, 7 are looked at and 3 are
    // misses at once.
    const std::size_t cycles =
        std::min(static_cast<std::size_t>(planned), (answer.size() - header) / perCycle);
    tally.misses = planned - static_cast<int>(cycles);
    for (std::size_t cycle = 0; cycle < cycles; ++cycle) {
        // With two pin reads, bytes 0 and 1 are the pins, 2 and 3 the result and 4 the closing
        // read. The byte before `first` is the previous cycle's closing read, or the anchor for
        // cycle 0.
        const std::size_t first = header + cycle * perCycle;
        const std::span<const uint8_t> bytes = answer.subspan(first, perCycle);
        const bool framed =
            DeselectedPins(answer[first - 1]) &&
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
