#pragma once

#include "calibration/WholeFileWrite.h"

#include <QFile>
#include <QString>

// How a calibration file's write went.
using CalWriteResult = FileWriteResult;

// Opens `file` for reading when it is a regular file: a FIFO or a device would block the open or
// never end. False with `reason` (for the user) otherwise.
bool OpenRegularFileForReading(QFile& file, QString& reason);
