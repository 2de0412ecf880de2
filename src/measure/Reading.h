#pragma once

#include "meter/ReadingOutcome.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// The range's quick points, the range's table, or the frequency calibration.
enum class CalibrationMode { Quick, Table, Grid };

// Where a level stands against what the meter and its calibration can tell: at or beyond the
// ADC's full scale or the calibration's top point (Over), at or below its bottom point (Under).
enum class RangeFlag { None, Over, Under };

// One reading as everyone downstream sees it: the window's labels, the bench, the log, the remote
// server.
struct Reading {
    // Microseconds since the epoch, when the reading was taken.
    qint64 timeUs = 0;
    ReadingStatus status = ReadingStatus::Failed;
    // This reading's own count; 0 when the reading gave none.
    uint16_t count = 0;
    // This reading's own count converted, without any offset. Empty when the reading failed or
    // the conversion has no level for its count.
    std::optional<float> levelDbm;
    int range = 0;
    CalibrationMode calibration = CalibrationMode::Quick;
    // The mean power of the newest readings' levels (the averaging count of them), in dBm
    // without offset; empty until a level has come.
    std::optional<double> averageDbm;
    RangeFlag flag = RangeFlag::None;
    // How far averageDbm may be from the true level: the half-width of a 95 % interval, in dB
    // (ReadingUncertainty.h). Empty without a level, and until the readings' spread can be told.
    std::optional<float> uncertaintyDb;
    // The frequency the level was corrected for, in Hz.
    double frequencyHz = 0.0;
    // The frequency lies outside the frequency calibration's span: the level is the nearest
    // end's, uncorrected for the difference.
    bool outsideCalibration = false;
    // The serial number of the meter that took it, when several measure together (MeterModule's
    // Name where two modules share a serial); empty for the single meter's readings.
    QString meter;

    qint64 TimeMs() const { return timeUs / 1000; }
    // A level measured by this reading, one that can be shown, logged and answered.
    bool Measured() const { return status == ReadingStatus::Ok && levelDbm.has_value(); }
};
