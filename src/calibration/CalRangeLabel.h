#pragma once

#include <QString>

// How a range is named to the user: "Range 2", and "Range 2 (VHF)" when the calibration file's
// header gives it a name of its own.
QString CalRangeLabel(int range, const QString& name);
