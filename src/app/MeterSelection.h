#pragma once

#include "measure/CouplerMath.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// Which meters a headless run measures (--meter), the couplers' factors for the line's figures
// (--coupling) and the simulated modules' own input levels (--sim-level <module>:<dBm>).
struct MeterSelection {
    // --meter all.
    bool all = false;
    // --meter SERIAL[,SERIAL...], in the order given.
    QStringList serials;
};

struct MeterRunOptions {
    // Absent: the first meter, measured as the single meter is.
    std::optional<MeterSelection> meters;
    std::optional<CouplerPorts> coupling;
    // Simulated module number (1 = the first) to its input level in dBm.
    std::map<int, double> simModuleLevels;
};
