#pragma once

#include "sim/SimClock.h"

#include <chrono>
#include <cstdint>
#include <random>

// How the applied signal's power moves about the level set, conversion by conversion: what a
// keyed or modulated transmitter puts on the detector. The power at a conversion is a factor of
// the set level's power:
//   Steady     1: an unmodulated carrier.
//   TwoTone    1 + cos(2 pi spacing t): two equal tones `toneSpacingHz` apart beating at their
//              spacing. The set level is their total mean power; the peak is twice it (3.01 dB).
//   Keyed      1 for `onTime`, then 0 for `offTime`, over and over from the simulated clock's
//              zero: a carrier keyed on and off.
//   Rayleigh   exponentially distributed about 1, drawn afresh for each conversion from `seed`:
//              the envelope of noise, or of a signal of many tones, sampled more slowly than its
//              bandwidth changes it.
struct EnvelopeSetup {
    enum class Shape { Steady, TwoTone, Keyed, Rayleigh };

    Shape shape = Shape::Steady;
    double toneSpacingHz = 1000.0;
    SimTime onTime = std::chrono::milliseconds(10);
    SimTime offTime = std::chrono::milliseconds(10);
    uint32_t seed = 1;
};

class EnvelopeModel {
public:
    EnvelopeModel() = default;

    // Refused, leaving the model as it was: a tone spacing that is not a positive number, an on
    // or off time below 0, or both 0. A Rayleigh model starts its draws afresh from its seed.
    bool Set(const EnvelopeSetup& setup);
    const EnvelopeSetup& Setup() const { return setup_; }
    bool IsSteady() const { return setup_.shape == EnvelopeSetup::Shape::Steady; }

    // The power of the conversion starting at `time`, as a factor of the set level's power; 0 or
    // more. Rayleigh's is the next draw, whatever the time.
    double PowerFactor(SimTime time);

private:
    EnvelopeSetup setup_;
    std::mt19937 random_;
    std::exponential_distribution<double> exponential_;
};
