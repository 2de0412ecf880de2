#pragma once

#include "calibration/CalibrationPlan.h"

#include <QString>

// A headless automatic calibration as the command line asks for it.
struct CalibrationRequest {
    CalibrationPlan plan;
    QString generatorResource;
    // Empty without a reference meter.
    QString referenceResource;
    QString outPath;
    // An existing file at outPath may be replaced once the calibration is complete.
    bool overwrite = false;
};
