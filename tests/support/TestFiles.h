#pragma once

#include <QByteArray>
#include <QFile>
#include <QGroupBox>
#include <QString>
#include <QWidget>

// Small helpers the file and window tests share.

inline QString Fixture(const QString& name) {
    return QStringLiteral(WATTLINE_FIXTURES "/") + name;
}

inline QByteArray FileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return file.readAll();
}

// The caption a control shows: a frame's title, or its text.
inline QString WidgetText(QWidget* widget) {
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
        return frame->title();
    }
    return widget->property("text").toString();
}
