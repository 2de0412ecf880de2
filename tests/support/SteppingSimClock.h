#pragma once

#include "sim/EnvelopeModel.h"
#include "sim/SimClock.h"

#include <chrono>

// The simulated link's clock, a fixed step each time it is read: the conversions' times on the
// engine, and so an envelope's phases, are the same on every run.
class SteppingSimClock : public SimClock {
public:
    SimTime Now() override { return now += std::chrono::microseconds(37); }
    SimTime now{};
};

// An envelope of `shape` with settings the tests share: tones 1234.5 Hz apart, keyed 2 ms on and
// 2 ms off.
inline EnvelopeSetup Shaped(EnvelopeSetup::Shape shape) {
    EnvelopeSetup setup;
    setup.shape = shape;
    setup.toneSpacingHz = 1234.5;
    setup.onTime = std::chrono::milliseconds(2);
    setup.offTime = std::chrono::milliseconds(2);
    return setup;
}
