#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Copies a calibration file that could not be read to "<name>.damaged-<yyyyMMdd-hhmmss>" beside
// it (with "-2", "-3", ... when that name is taken), before anything replaces it: the user's own
// columns in it may still be worth having. The copy's name, or empty with `reason` filled in.
std::optional<QString> KeepDamagedCopy(const QString& name, const QDateTime& now, QString& reason);
