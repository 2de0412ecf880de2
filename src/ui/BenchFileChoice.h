#pragma once

#include "ports/Prompts.h"

#include <QString>

#include <optional>

// Asks where a window writes a new file (a chart picture, a log): `suffix` ("csv") is added to
// a new name without one, and an existing file is replaced only when the user says so. The
// dialog opens in `initialFolder`, or the current folder when none is given. Empty when the user
// cancelled or declined.
std::optional<QString> AskFileToWrite(Prompts& prompts, const QString& filterList,
                                      const QString& suffix,
                                      const QString& initialFolder = QString());
