#pragma once

#include "calibration/CalFile.h"

#include <QString>

// One sentence for the user on a calibration file that failed to load: its full path, whether it
// could not be opened or not be read, and why.
QString CalLoadFailureText(const QString& name, const CalLoadResult& result);
