#pragma once

#include "sim/SimClock.h"

#include <cstdint>

// Something wired to the low data byte of an FT2232 interface. Bit n stands for pin n.
class PinPeripheral {
public:
    virtual ~PinPeripheral() = default;
    // The engine's time for what follows; it never goes back.
    virtual void TimeIs(SimTime now) = 0;
    // The levels on the wires changed (or were driven again).
    virtual void PinsChanged(uint8_t levels) = 0;
    // The engine has just sampled the pins for a read command.
    virtual void PinsSampled() = 0;
    // The pins this peripheral drives, and their levels.
    virtual uint8_t DrivenMask() const = 0;
    virtual uint8_t DrivenLevels() const = 0;
};
