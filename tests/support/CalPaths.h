#pragma once

#include "calibration/CalFolder.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QStringList>

// The default calibration file where start-up looks for it, in the data folder: a copy of a
// fixture.
inline bool PlaceDefaultCal(const QString& fixture = QStringLiteral("default.cal")) {
    return QDir().mkpath(CalFolder()) && QFile::copy(Fixture(fixture), DefaultCalPath());
}

// `text` with "<default>" written for the default calibration file's full path and "<work>" for
// the current folder, which test data cannot know before the test's folders exist.
inline QString WithCalPaths(QString text) {
    return text.replace(QStringLiteral("<default>"), DefaultCalPath())
        .replace(QStringLiteral("<work>"), QDir::currentPath());
}

inline QStringList WithCalPaths(QStringList texts) {
    for (QString& text : texts) {
        text = WithCalPaths(text);
    }
    return texts;
}
