#pragma once

#include "sim/SimClock.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// What the MPSSE engine sends back for the bytes of one write, and when: each answer byte's time
// is when the engine put it into the chip's transmit buffer.
struct MpsseOutput {
    std::vector<uint8_t> answer;
    std::vector<SimTime> answerTimes;
    // answer.size() at each send-immediate command, and the engine's time there.
    std::vector<std::size_t> flushes;
    std::vector<SimTime> flushTimes;

    void Add(uint8_t byte, SimTime at) {
        answer.push_back(byte);
        answerTimes.push_back(at);
    }
    void Flush(SimTime at) {
        flushes.push_back(answer.size());
        flushTimes.push_back(at);
    }
    void Clear() {
        answer.clear();
        answerTimes.clear();
        flushes.clear();
        flushTimes.clear();
    }
};
