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
MeterLibrary OpenMeterLibrary(Backend backend);
