#include "sim/UsbTransmitter.h"

#include <chrono>

void UsbTransmitter::Schedule(const MpsseOutput& output, SimTime now, LinkModel::Speed speed,
                              uint8_t latencyTimerMs, AnswerGates gates, ReceiveQueue& queue) {
    const auto gate = [&](std::size_t position) {
        return position == 0 ? gates.first : gates.rest;
    };
    if (speed == LinkModel::Speed::Instant) {
        for (std::size_t position = 0; position < output.answer.size(); ++position) {
            queue.Push(output.answer[position], now, gate(position));
        }
        return;
    }
    std::size_t flush = 0;
    for (std::size_t position = 0; position <= output.answer.size(); ++position) {
        while (flush < output.flushes.size() && output.flushes[flush] == position) {
            Send(output.flushTimes[flush], queue);
            ++flush;
        }
        if (position == output.answer.size()) {
            break;
        }
        const SimTime made = output.answerTimes[position];
        if (held_ > 0 && made >= timerExpires_) {
            held_ = 0; // the latency timer has sent them
        }
        if (held_ == 0) {
            timerExpires_ = made + std::chrono::milliseconds(latencyTimerMs);
        }
        queue.Push(output.answer[position], timerExpires_, gate(position));
        if (++held_ == LinkModel::PacketPayload) {
            Send(made, queue);
        }
    }
}

void UsbTransmitter::Send(SimTime now, ReceiveQueue& queue) {
    if (held_ == 0) {
        return;
    }
    queue.BringForward(now + LinkModel::UsbFrame);
    held_ = 0;
}
