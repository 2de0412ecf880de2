#pragma once

#include <QTemporaryDir>

// Points the settings store, the data folder and the working folder at fresh temporary folders
// for one test.
class TestSettingsHome {
public:
    TestSettingsHome();
    ~TestSettingsHome();
    QString configPath() const { return config_.path(); }
    QString dataPath() const { return data_.path(); }
    QString workPath() const { return work_.path(); }

private:
    QTemporaryDir config_;
    QTemporaryDir data_;
    QTemporaryDir work_;
    QString previousDir_;
    QByteArray previousConfig_;
    QByteArray previousData_;
};
