#pragma once

#include "calibration/CalibrationPlan.h"

#include <QString>

// What an automatic calibration's result is written as, told by the file's extension: ".cal" is a
// calibration file of four ranges (the plan must have exactly four frequencies, range n from the
// n-th), anything else a frequency calibration.
enum class CalibrationKind { Grid, RangeTable };
CalibrationKind KindOfOutput(const QString& outPath);
// Why `plan` cannot give a result of `kind`; empty when it can.
QString PlanProblemFor(const CalibrationPlan& plan, CalibrationKind kind);
