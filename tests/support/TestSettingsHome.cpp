#include "support/TestSettingsHome.h"

#include <QDir>
#include <QSettings>
#include <QtGlobal>

TestSettingsHome::TestSettingsHome()
    : previousDir_(QDir::currentPath()), previousConfig_(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    // QSettings reads the configuration folder once per process; point it here explicitly.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config_.path());
    QDir::setCurrent(work_.path());
}

TestSettingsHome::~TestSettingsHome() {
    QDir::setCurrent(previousDir_);
    qputenv("XDG_CONFIG_HOME", previousConfig_);
}
