#pragma once

#include <QLoggingCategory>

// One category per layer. Debug output (the meter trace among it) is off unless the program runs
// with --verbose; warnings always reach the terminal.
Q_DECLARE_LOGGING_CATEGORY(lcMeter)
Q_DECLARE_LOGGING_CATEGORY(lcMeasure)
Q_DECLARE_LOGGING_CATEGORY(lcCalibration)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcSim)
Q_DECLARE_LOGGING_CATEGORY(lcRemote)

// Turns every layer's debug output on.
void EnableVerboseLogging();
