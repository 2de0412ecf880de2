#pragma once

#include "calibration/CalibrationPlan.h"

#include <QString>

// An automatic calibration's plan as its window shows it: the frequencies and levels as typed
// ("10 MHz to 1 GHz step 50 MHz", "-60, -40, -20"), the rest as numbers.
struct PlanFields {
    QString frequencies;
    QString levels;
    int settleMs = 20;
    int readingsPerPoint = 1000;
    double maxLevelDbm = 0.0;
};

// The plan the fields make, checked as a plan file is (ParsePlan), or why not.
PlanRead PlanOfFields(const PlanFields& fields);
// The fields that show `plan`: its frequencies and levels as its file writes them.
PlanFields FieldsOfPlan(const CalibrationPlan& plan);
