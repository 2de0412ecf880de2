#pragma once

#include "sim/SimClock.h"

#include <chrono>
#include <cstddef>

// Timing of the simulated USB link, shared by every interface.
//
// Instant: a write reaches the chip at once and its answers are in the receive queue as soon as
// the write returns (tests, benchmarks). FullSpeed, what the hardware charges: a write's bytes
// reach the chip one bulk transaction later and then at the bus's rate, behind the writes before
// it; the engine spends its time on every command and clock bit (see MpsseEngine); the FT2232
// holds answers in its transmit buffer until a send immediate (0x87), a full packet or its
// latency timer sends them, and a sent answer reaches the host one USB frame after the engine
// sent it.
class LinkModel {
public:
    enum class Speed { Instant, FullSpeed };

    static constexpr SimTime UsbFrame = std::chrono::milliseconds(1);
    // Payload of one full-speed bulk packet: 64 bytes less the two modem status bytes.
    static constexpr std::size_t PacketPayload = 62;
    static constexpr int DefaultLatencyTimerMs = 16;
    // A bulk OUT transfer: token, data and handshake, and the host controller's turn.
    static constexpr SimTime UsbOutTransaction = std::chrono::microseconds(20);
    // About 1.2 MB/s, what full-speed bulk carries.
    static constexpr SimTime UsbOutByte = std::chrono::nanoseconds(800);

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
