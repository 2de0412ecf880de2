#pragma once

#include "meter/BatchPlan.h"

#include <cstdint>
#include <span>

struct BatchTally {
    int accepted = 0;
    int misses = 0;
    // The answer begins with the batch's own tag and anchor; when it does not, it gives no count.
    bool ours = false;
};

// The answer begins as the batch with this tag answers: the engine's bad-command answer to the
// tag, then the anchor read with chip select high.
bool BeginsBatchAnswer(std::span<const uint8_t> answer, uint8_t tag);

// Reads the counts out of a batch's answer, cycle by cycle. The answer must begin with the
// engine's bad-command answer to the batch's tag and the anchor read with chip select high;
// anything else is not this batch's answer, and every cycle is a miss. A cycle gives a count only
// when its bytes are where they belong (the read before it with chip select high, its pin reads
// with chip select low, then its closing read with chip select high), the last pin read before
// its transfer shows the ready bit, and the transfer starts with the converter's ready 1; any
// other cycle is a miss. A stray byte shifts every cycle after it out of place, so it costs
// misses, never a wrong count. Accepted counts go to `counts` in order; there must be room for
// plan.cycles.
BatchTally DecodeBatch(std::span<const uint8_t> answer, const BatchPlan& plan, uint8_t tag,
                       std::span<uint16_t> counts);
