#include "sim/SerialAdc.h"

#include <algorithm>
#include <utility>

SerialAdc::SerialAdc(CountSource nextCount) : nextCount_(std::move(nextCount)) {}

void SerialAdc::SetPowered(bool powered) {
    powered_ = powered;
    if (!powered) {
        // Restoring power does not resume the conversion; a new select is needed.
        converting_ = false;
    }
}

bool SerialAdc::Ready() const {
    return powered_ && selected_ && converting_ && readsSeen_ >= busyPinReads_ &&
           now_ - selectedAt_ >= conversionTime_;
}

void SerialAdc::PinsChanged(uint8_t levels) {
    const bool select = (levels & ChipSelectPin) == 0;
    const bool clockFell = (levels_ & ClockPin) != 0 && (levels & ClockPin) == 0;
    if (select && !selected_) {
        selected_ = true;
        selectedAt_ = now_;
        readsSeen_ = 0;
        bitsShifted_ = 0;
        converting_ = powered_;
        if (converting_) {
            count_ = std::min<uint16_t>(nextCount_(selectedAt_), MaxCount);
            ++conversions_;
        }
    } else if (!select && selected_) {
        selected_ = false;
        converting_ = false;
    } else if (clockFell && Ready() && bitsShifted_ < OutputBits) {
        ++bitsShifted_;
    }
    levels_ = levels;
}

void SerialAdc::PinsSampled() {
    if (selected_ && converting_ && readsSeen_ < busyPinReads_) {
        ++readsSeen_;
    }
}

uint8_t SerialAdc::DrivenMask() const {
    // Released only when powered and deselected; without power the line is held low.
    return powered_ && !selected_ ? 0 : DataOutPin;
}

uint8_t SerialAdc::DrivenLevels() const {
    if (!Ready() || bitsShifted_ >= OutputBits) {
        return 0;
    }
    // Ready bit, twelve count bits, three zeros, most significant first.
    const uint16_t word = Mpsse::EncodeCount(count_);
    return ((word >> (OutputBits - 1 - bitsShifted_)) & 1) != 0 ? DataOutPin : 0;
}
