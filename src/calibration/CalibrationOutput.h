#pragma once

#include "calibration/CalibrationKind.h"
#include "calibration/CalibrationPlan.h"
#include "calibration/CalibrationPoint.h"

#include <QDate>
#include <QString>

#include <array>
#include <optional>
#include <vector>

struct CalibrationWrite {
    bool ok = false;
    // The files written, for the user; or what failed.
    QStringList written;
    QString error;
    // Levels of a calibration file's ranges that lie beyond the points measured
    // (CalibrationResult.h); frequencies left out of a frequency calibration.
    QStringList extended;
    QStringList leftOut;
};

// Writes the calibration of the used points to `outPath` (whole or not at all), and the report's
// CSV beside it. `reference` names what the levels came from (the reference meter's or the
// generator's identity).
CalibrationWrite WriteCalibration(const QString& outPath, const CalibrationPlan& plan,
                                  const std::vector<CalibrationPoint>& points,
                                  const QString& reference, const QDate& date);
