#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What the MPSSE engine sends back for the bytes of one write.
struct MpsseOutput {
    std::vector<uint8_t> answer;
    // answer.size() at each send-immediate command.
    std::vector<std::size_t> flushes;

    void Clear() {
        answer.clear();
        flushes.clear();
    }
};
