#pragma once

#include <QString>

// Where the program keeps its calibration files: the user's data folder, as
// QStandardPaths::AppDataLocation names it (on Linux $XDG_DATA_HOME/Wattline, usually
// ~/.local/share/Wattline). Not the folder the program was started from, which changes from one
// start to the next, nor the program's own folder, which a packaged install cannot write.
QString CalFolder();

// The default calibration file: "Default.cal" in that folder, as an absolute path.
QString DefaultCalPath();

// True for the default file: "Default.cal", in any letter case, in that folder.
bool IsDefaultCalPath(const QString& path);
