#include "state/SettingsStore.h"

#include "ports/LogCategories.h"
#include "state/SettingKeys.h"

namespace {
QString Address(const QString& key) {
    return QStringLiteral("Settings/") + key;
}
} // namespace

SettingsStore::SettingsStore(const QString& appName) : appName_(appName) {
    trailingSync_.setSingleShot(true);
    connect(&trailingSync_, &QTimer::timeout, this, &SettingsStore::Flush);
}

SettingsStore::~SettingsStore() {
    // Whatever the handler reports through may already be gone at exit: the last flush reports
    // on the terminal.
    failureHandler_ = nullptr;
    Flush();
}

QSettings& SettingsStore::Settings() {
    if (!settings_ || openedFor_ != appName_) {
        Flush();
        settings_ = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                appName_, appName_);
        openedFor_ = appName_;
    }
    return *settings_;
}

QString SettingsStore::ReadSetting(const QString& key, const QString& defaultText) {
    const auto pending = pendingStatus_.constFind(key);
    if (pending != pendingStatus_.constEnd()) {
        return *pending;
    }
    return Settings().value(Address(key), defaultText).toString();
}

QString SettingsStore::ReadSetting(const QString& key, int defaultValue) {
    return ReadSetting(key, QString::number(defaultValue));
}

void SettingsStore::WriteSetting(const QString& key, const QString& text) {
    emit written(key, text);
    if (!SettingKeys::IsStatusKey(key)) {
        Settings().setValue(Address(key), text);
        Flush();
        return;
    }
    Settings();
    pendingStatus_.insert(key, text);
    if (!sinceSync_.isValid() || sinceSync_.elapsed() >= StatusSyncIntervalMs) {
        Flush();
    } else if (!trailingSync_.isActive()) {
        trailingSync_.start(static_cast<int>(StatusSyncIntervalMs - sinceSync_.elapsed()));
    }
}

void SettingsStore::Flush() {
    trailingSync_.stop();
    if (!settings_) {
        return;
    }
    if (!pendingStatus_.isEmpty()) {
        for (auto it = pendingStatus_.constBegin(); it != pendingStatus_.constEnd(); ++it) {
            settings_->setValue(Address(it.key()), it.value());
        }
        pendingStatus_.clear();
    }
    Sync();
}

void SettingsStore::Sync() {
    settings_->sync();
    ++fileSyncs_;
    sinceSync_.start();
    if (settings_->status() != QSettings::NoError && !failureReported_) {
        failureReported_ = true;
        if (failureHandler_) {
            failureHandler_(settings_->fileName());
        } else {
            qCWarning(lcSettings).noquote()
                << "The settings could not be saved to" << settings_->fileName();
        }
    }
}

QString SettingsStore::FilePath() {
    return Settings().fileName();
}

void SettingsStore::SetFailureHandler(std::function<void(const QString&)> handler) {
    failureHandler_ = std::move(handler);
}
