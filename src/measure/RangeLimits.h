#pragma once

#include "measure/Reading.h"
#include "state/SharedState.h"

#include <QString>

// Where a count stands against what the calibration in use can tell. Over: at the ADC's full
// scale, or above the calibration's top point (the table's +13 dBm entry, the quick 0 dBm
// point). Under: below its bottom point (the table's -80 dBm entry, the quick -40 dBm point).
// A level there is extrapolated, so it is shown and logged, but flagged.
RangeFlag RangeFlagOf(const SharedState& state, int fullCalibrationState, float count);

// "Over range", "Under range"; empty for a level within range.
const char* RangeFlagText(RangeFlag flag);
// The status for a level read at a frequency outside the frequency calibration's span.
QString OutsideCalibrationText();
