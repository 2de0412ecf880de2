#include "state/SettingsStore.h"

#include "ports/LogCategories.h"
#include "state/IniText.h"
#include "state/SettingKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

namespace {
const QString Section = QStringLiteral("Settings");
} // namespace

SettingsStore::SettingsStore(const QString& appName) : appName_(appName) {
    trailingSync_.setSingleShot(true);
    connect(&trailingSync_, &QTimer::timeout, this, &SettingsStore::Flush);
}

SettingsStore::SettingsStore(SettingsStore& shared, const QString& meterId, bool inheritShared,
                             std::optional<QString> statusId)
    : appName_(shared.appName_), shared_(&shared), meterId_(meterId),
      statusId_(statusId.value_or(meterId)), inheritShared_(inheritShared) {}

QString SettingsStore::MeterKey(const QString& key) const {
    const QString& id = SettingKeys::IsStatusKey(key) ? statusId_ : meterId_;
    return id.isEmpty() ? key : key + u'/' + id;
}

SettingsStore::~SettingsStore() {
    // Whatever the handler reports through may already be gone at exit: the last flush reports
    // on the terminal.
    failureHandler_ = nullptr;
    Flush();
}

QString SettingsStore::FilePath() {
    if (shared_) {
        return shared_->FilePath();
    }
    if (!pathKnown_ || pathFor_ != appName_) {
        // Values pending for the file of an earlier name go there first.
        Flush();
        // QSettings decides where a user's INI file lives (and tests may move it there).
        path_ =
            QSettings(QSettings::IniFormat, QSettings::UserScope, appName_, appName_).fileName();
        pathFor_ = appName_;
        pathKnown_ = true;
    }
    return path_;
}

std::optional<QByteArray> SettingsStore::ReadFile(const QString& path) const {
    QFile file(path);
    if (!file.exists()) {
        return QByteArray();
    }
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

std::optional<QString> SettingsStore::StoredText(const QString& key) {
    if (shared_) {
        std::optional<QString> own = shared_->StoredText(MeterKey(key));
        return own || !inheritShared_ ? own : shared_->StoredText(key);
    }
    const auto runOnly = runOnly_.constFind(key);
    if (runOnly != runOnly_.constEnd()) {
        return *runOnly;
    }
    const auto pending = pending_.constFind(key);
    if (pending != pending_.constEnd()) {
        return *pending;
    }
    const std::optional<QByteArray> text = ReadFile(FilePath());
    if (!text) {
        return std::nullopt;
    }
    return IniValue(*text, Section, key);
}

QString SettingsStore::ReadSetting(const QString& key, const QString& defaultText) {
    return StoredText(key).value_or(defaultText);
}

QString SettingsStore::ReadSetting(const QString& key, int defaultValue) {
    return ReadSetting(key, QString::number(defaultValue));
}

void SettingsStore::WriteSetting(const QString& key, const QString& text) {
    emit written(key, text);
    if (shared_) {
        // A scope on this view holds for the meter's keys in the shared store.
        std::optional<RunOnlyScope> runOnly;
        if (runOnlyDepth_ > 0) {
            runOnly.emplace(*shared_);
        }
        shared_->WriteSetting(MeterKey(key), text);
        return;
    }
    FilePath();
    if (SettingKeys::IsStatusKey(key)) {
        pending_.insert(key, text);
        SaveSoon();
    } else if (runOnlyDepth_ > 0) {
        runOnly_.insert(key, text);
    } else {
        // Set here on purpose: saved now, whatever this run changed of it before.
        runOnly_.remove(key);
        Save({{key, text}});
    }
}

void SettingsStore::SaveRunOnly() {
    if (shared_) {
        shared_->SaveRunOnly();
        return;
    }
    if (runOnly_.isEmpty()) {
        return;
    }
    FilePath();
    pending_.insert(runOnly_);
    runOnly_.clear();
    SaveSoon();
}

void SettingsStore::SaveSoon() {
    if (!sinceSync_.isValid() || sinceSync_.elapsed() >= StatusSyncIntervalMs) {
        Flush();
    } else if (!trailingSync_.isActive()) {
        trailingSync_.start(static_cast<int>(StatusSyncIntervalMs - sinceSync_.elapsed()));
    }
}

void SettingsStore::Flush() {
    if (shared_) {
        shared_->Flush();
        return;
    }
    trailingSync_.stop();
    if (!pathKnown_ || pending_.isEmpty()) {
        return;
    }
    Save({});
}

void SettingsStore::Save(const QMap<QString, QString>& values) {
    trailingSync_.stop();
    // In key order, so that keys new to the file are added in the same order by every run.
    QMap<QString, QString> all;
    for (auto it = pending_.constBegin(); it != pending_.constEnd(); ++it) {
        all.insert(it.key(), it.value());
    }
    all.insert(values);
    pending_.clear();
    ++fileSyncs_;
    sinceSync_.start();
    if (!Replace(path_, all)) {
        ReportFailure(path_);
    }
}

bool SettingsStore::Replace(const QString& path, const QMap<QString, QString>& values) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    // Read just before it is replaced, so that what another program (or a second Wattline, or
    // the user) changed in the meantime stays. No lock file: one left behind by a process killed
    // while creating it would hold up every later write.
    // A file that is there but cannot be read is not replaced by one holding only these keys.
    const std::optional<QByteArray> before = ReadFile(path);
    if (!before) {
        return false;
    }
    QByteArray text = *before;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        text = WithIniValue(text, Section, it.key(), it.value());
    }
    if (text == *before) {
        return true;
    }
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

void SettingsStore::ReportFailure(const QString& path) {
    if (failureReported_) {
        return;
    }
    failureReported_ = true;
    if (failureHandler_) {
        failureHandler_(path);
    } else {
        qCWarning(lcSettings).noquote() << "The settings could not be saved to" << path;
    }
}

void SettingsStore::SetFailureHandler(std::function<void(const QString&)> handler) {
    failureHandler_ = std::move(handler);
}
