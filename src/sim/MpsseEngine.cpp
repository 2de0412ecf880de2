/*
 * Interprets a byte stream as MPSSE commands and plays them on two bytes of pins, keeping its own
 * time. Feed gathers bytes in pending_ until CommandLength is met, charges the command's time and
 * has Execute carry it out; answers go to the MpsseOutput with the time reached. Clocking commands
 * toggle the low byte pulse by pulse through SetLow, which tells the peripheral, and read its
 * reply back through LowPins. The state in pending_, the pins and now_ lasts from one Feed to the
 * next.
 */
#include "sim/MpsseEngine.h"

#include "meter/Mpsse.h"

#include <algorithm>

namespace {

using namespace Mpsse;
// The engine's own name for the divisor command.
constexpr uint8_t SetDivisor = SetClockDivisor;
constexpr uint8_t ClockPin = PinClock;
constexpr uint8_t DataOutPin = PinDataOut;
constexpr uint8_t DataInPin = PinDataIn;

bool IsClockIn(uint8_t opcode) {
    // The mask ignores bits 1 to 3, which choose the variant, but keeps bit 0: 0x2A gives 0x20 and
    // matches, 0x2B gives 0x21 and does not.
    return (opcode & 0xF1) == ClockInBase;
}

} // namespace

MpsseEngine::MpsseEngine(PinPeripheral* lowByte) : lowByte_(lowByte) {
    ResetPins();
}

void MpsseEngine::Enable() {
    active_ = true;
    // Drops a half-received command, whose first bytes would otherwise swallow the start of the
    // next stream. now_ is kept, because the peripheral is promised a time that does not go back.
    pending_.clear();
    loopback_ = false;
    ResetPins();
}

void MpsseEngine::Disable() {
    active_ = false;
    pending_.clear();
    loopback_ = false;
    ResetPins();
}

void MpsseEngine::ResetPins() {
    highValue_ = 0;
    highDirection_ = 0;
    SetLow(0, 0);
}

void MpsseEngine::Feed(std::span<const uint8_t> bytes, MpsseOutput& output, WriteArrival arrival) {
    if (!active_) {
        return;
    }
    SimTime arrived = arrival.first;
    for (const uint8_t byte : bytes) {
        pending_.push_back(byte);
        const uint8_t opcode = pending_.front();
        const std::size_t length = CommandLength(opcode);
        if (length == 0 || pending_.size() == length) {
            // An idle engine jumps ahead to the arrival of the last byte, a busy one finishes
            // first: with now_ at 5 us, a command complete at 8 us starts at 8, one complete at 3
            // us starts at 5.
            now_ = std::max(now_, arrived);
            Spend(Mpsse::CommandTime);
        }
        if (length == 0) {
            output.Add(BadCommand, now_);
            output.Add(opcode, now_);
            // No operands are skipped, since an unknown opcode has no known length; the next byte
            // is taken as a new opcode.
            pending_.clear();
        } else if (pending_.size() == length) {
            Execute(output);
            pending_.clear();
        }
        arrived += arrival.perByte;
    }
}

void MpsseEngine::Spend(SimTime time) {
    now_ += time;
    if (lowByte_ != nullptr) {
        lowByte_->TimeIs(now_);
    }
}

std::size_t MpsseEngine::CommandLength(uint8_t opcode) const {
    // Checked before the known opcodes, so a rejected command is refused even though the engine
    // could carry it out.
    if (rejected_[opcode]) {
        return 0;
    }
    switch (opcode) {
    case SetLowByte:
    case SetHighByte:
    case SetDivisor:
        return 3;
    case ReadLowByte:
    case ReadHighByte:
    case LoopbackOn:
    case LoopbackOff:
    case SendImmediate:
        return 1;
    default:
        break;
    }
    if (IsClockIn(opcode)) {
        return (opcode & ClockInBits) != 0 ? 2 : 3;
    }
    return 0;
}

void MpsseEngine::Execute(MpsseOutput& output) {
    const uint8_t opcode = pending_[0];
    switch (opcode) {
    case SetLowByte:
        SetLow(pending_[1], pending_[2]);
        return;
    case SetHighByte:
        highValue_ = pending_[1];
        highDirection_ = pending_[2];
        return;
    case ReadLowByte: {
        const uint8_t levels = LowPins();
        if (lowByte_ != nullptr) {
            // Told after the levels are taken, so a peripheral that reacts to being read shows its
            // change at the next read at the earliest.
            lowByte_->PinsSampled();
        }
        output.Add(levels, now_);
        return;
    }
    case ReadHighByte:
        // Outputs read back their value and inputs read high: value 0x01 with direction 0x03 gives
        // 0xFD.
        output.Add(static_cast<uint8_t>((highDirection_ & highValue_) | ~highDirection_), now_);
        return;
    case LoopbackOn:
        loopback_ = true;
        return;
    case LoopbackOff:
        loopback_ = false;
        return;
    case SetDivisor:
        divisor_ = static_cast<uint16_t>(pending_[1] | (pending_[2] << 8));
        return;
    case SendImmediate:
        output.Flush(now_);
        return;
    default:
        break;
    }
    if ((opcode & ClockInBits) != 0) {
        // A length byte of 0 means one bit and 7 means eight; higher bits of it are ignored.
        ClockIn(opcode, (pending_[1] & 0x07) + 1u, output);
    } else {
        ClockIn(opcode, (pending_[1] | (pending_[2] << 8)) + 1u, output);
    }
}

void MpsseEngine::ClockIn(uint8_t opcode, std::size_t units, MpsseOutput& output) {
    const bool sampleOnFalling = (opcode & ClockInFalling) != 0;
    const bool lsbFirst = (opcode & ClockInLsbFirst) != 0;
    const auto shiftIn = [&](uint8_t value, bool bit) {
        // Fewer than eight bits stay at the end where they entered: 1, 0, 1 gives 0xA0 LSB first
        // and 0x05 MSB first.
        return lsbFirst ? static_cast<uint8_t>((value >> 1) | (bit ? 0x80 : 0))
                        : static_cast<uint8_t>((value << 1) | (bit ? 0x01 : 0));
    };
    if ((opcode & ClockInBits) != 0) {
        uint8_t value = 0;
        for (std::size_t bit = 0; bit < units; ++bit) {
            value = shiftIn(value, ClockPulse(sampleOnFalling));
        }
        output.Add(value, now_);
        return;
    }
    for (std::size_t byte = 0; byte < units; ++byte) {
        uint8_t value = 0;
        for (int bit = 0; bit < 8; ++bit) {
            value = shiftIn(value, ClockPulse(sampleOnFalling));
        }
        output.Add(value, now_);
    }
}

// One clock period: two edges from the idle level and back; data in is sampled just before the
// chosen edge moves the wire, so the peripheral has not yet reacted to it.
bool MpsseEngine::ClockPulse(bool sampleOnFalling) {
    bool sample = false;
    const SimTime halfPeriod = Mpsse::BitTime(divisor_) / 2;
    for (int edge = 0; edge < 2; ++edge) {
        Spend(halfPeriod);
        const bool rising = (lowValue_ & ClockPin) == 0;
        // The two edges are opposite, so just one of them samples, whichever level the clock idles
        // at.
        if (rising != sampleOnFalling) {
            sample = DataIn();
        }
        SetLow(static_cast<uint8_t>(lowValue_ ^ ClockPin), lowDirection_);
    }
    return sample;
}

bool MpsseEngine::DataIn() const {
    return (LowPins() & (loopback_ ? DataOutPin : DataInPin)) != 0;
}

uint8_t MpsseEngine::LowPins() const {
    uint8_t external = 0xFF;
    if (lowByte_ != nullptr) {
        const uint8_t mask = lowByte_->DrivenMask();
        external = static_cast<uint8_t>((external & ~mask) | (lowByte_->DrivenLevels() & mask));
    }
    // The chip's own level wins on pins it drives; the peripheral's level or the pull-up shows on
    // the rest.
    return static_cast<uint8_t>((lowDirection_ & lowValue_) | (~lowDirection_ & external));
}

void MpsseEngine::SetLow(uint8_t value, uint8_t direction) {
    lowValue_ = value;
    lowDirection_ = direction;
    if (lowByte_ != nullptr) {
        // The new value and direction must be stored first, because LowPins works from them.
        lowByte_->PinsChanged(LowPins());
    }
}
