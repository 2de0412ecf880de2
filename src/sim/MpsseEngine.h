#pragma once

#include "meter/Mpsse.h"
#include "sim/MpsseOutput.h"
#include "sim/PinPeripheral.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The FT2232's MPSSE engine: carries out the command bytes written while bit mode 2 is set.
// Commands may be split over any number of writes.
//
// Known commands: 0x80/0x82 set the low/high data byte (value, direction); 0x81/0x83 read it
// (one byte); 0x84/0x85 loopback on/off; 0x86 clock divisor (low, high); 0x87 send immediate; and
// the read-only clocking family 0x20 to 0x2E (even opcodes: +0x02 bits instead of bytes, +0x04
// sample on the falling edge, +0x08 LSB first; bytes take a 16-bit length, bits an 8-bit one, both
// meaning length + 1). Every other opcode, the clocked writes and TMS commands included, answers
// the bad-command pair 0xFA, opcode; the FT2232 has no wait-on-I/O or clock-only commands.
//
// When the bytes of one write reach the chip: the first at `first`, each further one `perByte`
// later.
struct WriteArrival {
    SimTime first{};
    SimTime perByte{};
};

// Undriven inputs read high: the FT2232 pulls its I/O pins up.
//
// Time: the engine starts a command once its last byte has arrived and the command before has
// finished; each command takes Mpsse::CommandTime, each serial clock period Mpsse::BitTime of the
// divisor set. The peripheral on the low byte learns the time of every edge and sample.
class MpsseEngine {
public:
    explicit MpsseEngine(PinPeripheral* lowByte = nullptr);

    // Bit mode 2: a fresh engine, every pin an input.
    void Enable();
    // Any other bit mode: written bytes are no commands; pins back to inputs.
    void Disable();
    bool Active() const { return active_; }

    void Feed(std::span<const uint8_t> bytes, MpsseOutput& output, WriteArrival arrival = {});
    // When the engine has finished everything fed so far.
    SimTime BusyUntil() const { return now_; }

    // Opcodes to answer as unknown, as a faulty engine would.
    void SetRejectedOpcodes(const std::bitset<256>& rejected) { rejected_ = rejected; }

    uint8_t LowValue() const { return lowValue_; }
    uint8_t LowDirection() const { return lowDirection_; }
    uint8_t HighValue() const { return highValue_; }
    uint8_t HighDirection() const { return highDirection_; }
    uint16_t ClockDivisor() const { return divisor_; }
    bool Loopback() const { return loopback_; }
    // Levels on the low byte's wires.
    uint8_t LowPins() const;
    // Bytes of a command still waiting for the rest of it.
    std::size_t PartialCommandBytes() const { return pending_.size(); }

    static constexpr uint8_t BadCommand = Mpsse::BadCommand;

private:
    // Bytes the command needs, opcode included; 0 for an unknown opcode.
    std::size_t CommandLength(uint8_t opcode) const;
    void Execute(MpsseOutput& output);
    void Spend(SimTime time);
    void ClockIn(uint8_t opcode, std::size_t units, MpsseOutput& output);
    bool ClockPulse(bool sampleOnFalling);
    bool DataIn() const;
    void SetLow(uint8_t value, uint8_t direction);
    void ResetPins();

    PinPeripheral* lowByte_;
    bool active_ = false;
    std::vector<uint8_t> pending_;
    std::bitset<256> rejected_;
    uint8_t lowValue_ = 0;
    uint8_t lowDirection_ = 0;
    uint8_t highValue_ = 0;
    uint8_t highDirection_ = 0;
    uint16_t divisor_ = 0;
    bool loopback_ = false;
    SimTime now_{};
};
