#pragma once

#include "calibration/CalFile.h"
#include "calibration/GridFile.h"

#include <QDate>
#include <QString>

#include <array>

// A calibration file's four ranges as four frequencies of a frequency calibration: range n's 94
// counts at `frequenciesHz[n - 1]`, at -80 to +13 dBm, every point dated `date` and referenced
// "<file name>, <range name>". Refused, with the file, range and level named, when a count is no
// number, a range's counts do not rise strictly with the level, or two ranges share a frequency.
GridRead ImportCalFile(const QString& calPath,
                       const std::array<double, CalColumnCount>& frequenciesHz, const QDate& date,
                       double uncertaintyDb = FrequencyGrid::DefaultUncertaintyDb);
