#pragma once

#include "meter/backends/BackendChoice.h"
#include "sim/SimulatedD2xx.h"

// The library the meter is reached through, as the command line chose it.
struct MeterLibrary {
    BackendChoice choice;
    // The simulated meter, when that was chosen; owned by `choice`.
    SimulatedD2xx* simulator = nullptr;
};

// The simulated meter answers at the pace of a full-speed USB module, so rates mean something.
// Its bus holds `simulatedModules` meter modules, each with its own input; the program's meter
// link finds the first, as it finds a single one, unless the run measures several (`several`).
MeterLibrary OpenMeterLibrary(Backend backend, int simulatedModules = 1, bool several = false);
