#pragma once

#include "sim/SimClock.h"

#include <chrono>
#include <cstddef>

// Timing of the simulated USB link, shared by every interface.
//
// Instant: answers are in the receive queue as soon as the write that asked for them returns
// (tests, benchmarks). FullSpeed: the FT2232 holds answers in its transmit buffer until a send
// immediate (0x87), a full packet or its latency timer sends them, and a sent answer reaches the
// host one USB frame after the write that sent it.
class LinkModel {
public:
    enum class Speed { Instant, FullSpeed };

    static constexpr SimTime UsbFrame = std::chrono::milliseconds(1);
    // Payload of one full-speed bulk packet: 64 bytes less the two modem status bytes.
    static constexpr std::size_t PacketPayload = 62;
    static constexpr int DefaultLatencyTimerMs = 16;

    LinkModel() = default;
    LinkModel(const LinkModel&) = delete;
    LinkModel& operator=(const LinkModel&) = delete;

    void SetSpeed(Speed speed) { speed_ = speed; }
    Speed GetSpeed() const { return speed_; }

    // The clock must outlive the link; nullptr restores the steady clock.
    void SetClock(SimClock* clock) { clock_ = clock != nullptr ? clock : &steady_; }
    SimTime Now() { return clock_->Now(); }

private:
    Speed speed_ = Speed::Instant;
    SteadySimClock steady_;
    SimClock* clock_ = &steady_;
};
