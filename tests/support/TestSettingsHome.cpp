#include "support/TestSettingsHome.h"

#include <QDir>
#include <QSettings>
#include <QtGlobal>

TestSettingsHome::TestSettingsHome()
    : previousDir_(QDir::currentPath()), previousConfig_(qgetenv("XDG_CONFIG_HOME")),
      previousData_(qgetenv("XDG_DATA_HOME")) {
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    // QSettings reads the configuration folder once per process; point it here explicitly.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config_.path());
    // QStandardPaths reads the data folder's variable at every call.
    qputenv("XDG_DATA_HOME", data_.path().toLocal8Bit());
    QDir::setCurrent(work_.path());
}

TestSettingsHome::~TestSettingsHome() {
    QDir::setCurrent(previousDir_);
    qputenv("XDG_CONFIG_HOME", previousConfig_);
    qputenv("XDG_DATA_HOME", previousData_);
}
