#pragma once

#include <QString>

// The default calibration file's name; the file itself is in the data folder (CalFolder.h).
inline const QString DefaultCalFileName = QStringLiteral("Default.cal");

// Appends ".cal" unless the last four characters of the name, in any letter case, are ".cal".
// Only the end counts, so a folder named x.cal earlier in the path makes no difference.
QString ApplyCalExtension(const QString& name);

// True for "Default.cal" in any letter case and nothing else: a name with a folder part in front
// of it is another file. A stored name that passes is the default file of an earlier version,
// which lay in the folder the program was started from.
bool IsDefaultCalName(const QString& name);
