#pragma once

#include <QString>

// A text read from a file as a message shows it: control characters, which would break the
// message's lines, as U+FFFD, and a long text cut short with its length.
QString ShownText(const QString& text);
