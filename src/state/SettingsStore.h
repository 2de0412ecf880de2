#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

// The per-user settings store: INI text values in the user's configuration folder, application
// AppName, group "Settings". Every value written is visible at once to every read. Configuration
// keys reach the disk at once; the status keys, written on every reading, at most five times a
// second; everything pending is written when the store is destroyed.
class SettingsStore : public QObject {
    Q_OBJECT
public:
    // appName is read at every access, so it may be filled in after construction.
    explicit SettingsStore(const QString& appName);
    ~SettingsStore() override;

    QString ReadSetting(const QString& key, const QString& defaultText);
    QString ReadSetting(const QString& key, int defaultValue);
    void WriteSetting(const QString& key, const QString& text);

    // Puts every pending value on disk now.
    void Flush();
    // How many times the file has been written, for the benchmarks.
    int FileSyncCount() const { return fileSyncs_; }
    QString FilePath();
    // Told once per failed file write, with the file's path; without a handler, and in the last
    // flush when the store is destroyed, the failure goes to the terminal.
    void SetFailureHandler(std::function<void(const QString& path)> handler);

    static constexpr int StatusSyncIntervalMs = 200;

signals:
    // Every write, as made: a status key written twice with the same text is told twice.
    void written(const QString& key, const QString& text);

private:
    QSettings& Settings();
    void Sync();

    const QString& appName_;
    std::unique_ptr<QSettings> settings_;
    QString openedFor_;
    QHash<QString, QString> pendingStatus_;
    QElapsedTimer sinceSync_;
    QTimer trailingSync_;
    int fileSyncs_ = 0;
    bool failureReported_ = false;
    std::function<void(const QString&)> failureHandler_;
};
