#pragma once

#include "calibration/FrequencyChoice.h"
#include "sim/SimulatedD2xx.h"

#include <cstddef>

// What sets the simulated meter's input frequency.
enum class SimulatedInput {
    // The program's frequency, now and whenever it changes.
    FollowsFrequency,
    // A simulated signal generator (--sim-generator): the program's frequency then only chooses
    // the correction, as with a real meter.
    FromGenerator,
};

// Ties the simulated meter to a front end: its input is at the program's frequency unless a
// generator drives it, and the frequency calibration of its detector that the program carries
// is used when the user has chosen none. Called before the front end loads its settings.
// `module`: which simulated module's input, for one meter of several; the input follows for as
// long as `context` lives (null: as long as `choice`).
void AttachSimulator(FrequencyChoice& choice, SimulatedD2xx& simulator,
                     SimulatedInput input = SimulatedInput::FollowsFrequency,
                     std::size_t module = 0, QObject* context = nullptr);
