#pragma once

#include "meter/BatchPlan.h"

#include <cstdint>
#include <span>

struct BatchTally {
    int accepted = 0;
    int misses = 0;
};

// Reads the counts out of a batch's answer, cycle by cycle. A cycle gives a count only when its
// bytes are where they belong (pin reads with chip select low, then the closing read with chip
// select high), the last pin read before its transfer shows the ready bit, and the transfer
// starts with the converter's ready 1; any other cycle is a miss. A stray byte shifts every cycle
// after it out of place, so it costs misses, never a wrong count. Accepted counts go to `counts`
// in order; there must be room for plan.cycles.
BatchTally DecodeBatch(std::span<const uint8_t> answer, const BatchPlan& plan,
                       std::span<uint16_t> counts);
