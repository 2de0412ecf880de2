#include "sim/EnvelopeModel.h"

#include <cmath>
#include <numbers>

bool EnvelopeModel::Set(const EnvelopeSetup& setup) {
    switch (setup.shape) {
    case EnvelopeSetup::Shape::Steady:
        break;
    case EnvelopeSetup::Shape::TwoTone:
        if (!std::isfinite(setup.toneSpacingHz) || setup.toneSpacingHz <= 0.0) {
            return false;
        }
        break;
    case EnvelopeSetup::Shape::Keyed:
        if (setup.onTime < SimTime{} || setup.offTime < SimTime{} ||
            setup.onTime + setup.offTime <= SimTime{}) {
            return false;
        }
        break;
    case EnvelopeSetup::Shape::Rayleigh:
        random_.seed(setup.seed);
        exponential_.reset();
        break;
    }
    setup_ = setup;
    return true;
}

double EnvelopeModel::PowerFactor(SimTime time) {
    switch (setup_.shape) {
    case EnvelopeSetup::Shape::Steady:
        return 1.0;
    case EnvelopeSetup::Shape::TwoTone: {
        // The beat's phase in whole turns first, so the time since the clock's zero (days of
        // nanoseconds) costs no precision in the cosine.
        const double turns =
            std::fmod(setup_.toneSpacingHz * std::chrono::duration<double>(time).count(), 1.0);
        return 1.0 + std::cos(2.0 * std::numbers::pi * turns);
    }
    case EnvelopeSetup::Shape::Keyed: {
        const SimTime period = setup_.onTime + setup_.offTime;
        SimTime phase = time % period;
        if (phase < SimTime{}) {
            phase += period;
        }
        return phase < setup_.onTime ? 1.0 : 0.0;
    }
    case EnvelopeSetup::Shape::Rayleigh:
        return exponential_(random_);
    }
    return 1.0;
}
