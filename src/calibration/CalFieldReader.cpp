#include "calibration/CalFieldReader.h"

namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
} // namespace

void CalFieldReader::SwallowLineFeed() {
    char next = 0;
    if (device_.peek(&next, 1) == 1 && next == '\n') {
        device_.skip(1);
    }
}

void CalFieldReader::SkipToSeparator() {
    char c = 0;
    while (Get(c)) {
        if (c == ',' || c == '\n') {
            return;
        }
        if (c == '\r') {
            SwallowLineFeed();
            return;
        }
    }
}

std::optional<QByteArray> CalFieldReader::NextField() {
    char c = 0;
    do {
        if (!Get(c)) {
            return std::nullopt;
        }
    } while (IsBlank(c));

    QByteArray field;
    if (c == '"') {
        while (Get(c) && c != '"') {
            field += c;
        }
        SkipToSeparator();
        return field;
    }

    for (;;) {
        if (c == ',' || c == '\n') {
            break;
        }
        if (c == '\r') {
            SwallowLineFeed();
            break;
        }
        field += c;
        if (!Get(c)) {
            break;
        }
    }
    while (!field.isEmpty() && IsBlank(field.back())) {
        field.chop(1);
    }
    return field;
}
