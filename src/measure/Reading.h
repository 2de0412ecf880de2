#pragma once

#include "meter/ReadingOutcome.h"

#include <QtGlobal>

#include <optional>

enum class CalibrationMode { Quick, Table };

// One pass of the measuring loop as everyone downstream sees it: the window's labels, the bench,
// the log, the remote server.
struct Reading {
    // Milliseconds since the epoch, when the pass took it.
    qint64 timeMs = 0;
    ReadingStatus status = ReadingStatus::Failed;
    // The newest raw count (after a failed cycle: the one before).
    uint16_t count = 0;
    // The level shown: the history's mean count converted, without any offset (in fast mode: this
    // reading's own count converted). Empty when the conversion has no level for it.
    std::optional<float> levelDbm;
    int range = 0;
    CalibrationMode calibration = CalibrationMode::Quick;
    // The mean power of the newest readings' levels (the averaging count of them), in dBm
    // without offset; empty until a level has come.
    std::optional<double> averageDbm;
};
