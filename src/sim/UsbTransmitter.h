#pragma once

#include "sim/LinkModel.h"
#include "sim/MpsseOutput.h"
#include "sim/ReceiveQueue.h"

#include <cstddef>
#include <cstdint>

// Poll counts from which the first byte and the other bytes of one write's answer may be seen.
struct AnswerGates {
    uint64_t first = 0;
    uint64_t rest = 0;
};

// The interface's side of the bulk-in pipe: decides when each answer byte reaches the host's
// receive queue.
class UsbTransmitter {
public:
    // Puts the answer of one write, made at `now`, into the queue: at once on the instant link,
    // else as the chip sends it (each byte's and each flush's time in `output`).
    void Schedule(const MpsseOutput& output, SimTime now, LinkModel::Speed speed,
                  uint8_t latencyTimerMs, AnswerGates gates, ReceiveQueue& queue);
    void Reset() { held_ = 0; }
    // Answer bytes still in the chip, waiting to be sent.
    std::size_t Held() const { return held_; }

private:
    void Send(SimTime now, ReceiveQueue& queue);

    std::size_t held_ = 0;
    SimTime timerExpires_{};
};
