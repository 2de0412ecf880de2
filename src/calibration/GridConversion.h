#pragma once

#include "calibration/Correction.h"
#include "calibration/FrequencyGrid.h"

// The level of `count` at `frequencyHz` on a grid.
//
// At each grid frequency the level is piecewise linear in the count between that frequency's
// points; beyond its lowest or highest point the end segment is extended and the level flagged
// Under or Over (a count at the ADC's full scale is always Over). Between two grid frequencies the
// level is linear in log(frequency) between the two frequencies' levels, and flagged when either
// is. Below the lowest or above the highest grid frequency the end frequency's level is given,
// marked outside the calibration.
Correction GridCorrection(const FrequencyGrid& grid, double count, double frequencyHz);
