#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

// The per-user settings store: INI text values in the user's configuration folder, in the file
// QSettings names for application AppName, group "Settings". Every value written is visible at
// once to every read. Configuration keys reach the disk at once; the status keys, written on
// every reading, at most five times a second; everything pending is written when the store is
// destroyed.
//
// Changes made by a remote client or the headless command line last for the run only: written
// while a RunOnlyScope lives, a configuration key is seen by every read but kept off the disk
// until SaveRunOnly() is asked for, so a script leaves the window's settings as it found them.
//
// A write changes only its own key's line (IniText.h): whatever else the file holds, valid or
// not, stays byte for byte. The file is replaced whole (a new file renamed over the old one), so
// a crash or a kill at any moment leaves either the old file or the new one.
class SettingsStore : public QObject {
    Q_OBJECT
public:
    // appName is read at every access, so it may be filled in after construction.
    explicit SettingsStore(const QString& appName);
    // One meter's settings among several, kept in `shared`: each key is stored as
    // "<key>/<meterId>". A key the meter has never stored reads as the shared store's own key
    // when `inheritShared` (the first meter's settings start from the single meter's), and as
    // absent otherwise. Writes, run-only scopes and flushes go to `shared`.
    // With an empty `meterId` the view reads and writes the shared store's own keys. The status
    // keys (Active, Reading) go under `statusId` instead when it is given (empty: the shared
    // store's own, as the main window's status is, whichever meter it works on).
    SettingsStore(SettingsStore& shared, const QString& meterId, bool inheritShared,
                  std::optional<QString> statusId = std::nullopt);
    ~SettingsStore() override;

    // Points a view at another meter's keys (empty: the shared store's own), as the window does
    // when it is given another meter to work on; its status keys stay where they were.
    void SelectMeter(const QString& meterId, bool inheritShared) {
        meterId_ = meterId;
        inheritShared_ = inheritShared;
    }

    // The text stored under `key`; empty when the key is absent.
    std::optional<QString> StoredText(const QString& key);
    QString ReadSetting(const QString& key, const QString& defaultText);
    QString ReadSetting(const QString& key, int defaultValue);
    void WriteSetting(const QString& key, const QString& text);

    // Configuration writes made while one lives last for this run only. Scopes nest.
    class RunOnlyScope {
    public:
        explicit RunOnlyScope(SettingsStore& store) : store_(store) { ++store_.runOnlyDepth_; }
        ~RunOnlyScope() { --store_.runOnlyDepth_; }
        RunOnlyScope(const RunOnlyScope&) = delete;
        RunOnlyScope& operator=(const RunOnlyScope&) = delete;

    private:
        SettingsStore& store_;
    };
    // Puts this run's run-only values on disk, with the next coalesced write: whatever asks how
    // often, the file is written at most five times a second.
    void SaveRunOnly();
    // The keys whose run-only values differ from what is saved.
    QStringList RunOnlyKeys() const { return shared_ ? shared_->RunOnlyKeys() : runOnly_.keys(); }

    // Puts every pending value on disk now.
    void Flush();
    // How many times the file has been written, for the benchmarks.
    int FileSyncCount() const { return shared_ ? shared_->FileSyncCount() : fileSyncs_; }
    QString FilePath();
    // Told once per failed file write, with the file's path; without a handler, and in the last
    // flush when the store is destroyed, the failure goes to the terminal.
    void SetFailureHandler(std::function<void(const QString& path)> handler);

    static constexpr int StatusSyncIntervalMs = 200;

signals:
    // Every write, as made: a status key written twice with the same text is told twice.
    void written(const QString& key, const QString& text);

private:
    // The file's bytes; empty for no file; nothing when a file is there but cannot be read.
    std::optional<QByteArray> ReadFile(const QString& path) const;
    // Writes every pending value and then `values` into the file.
    void Save(const QMap<QString, QString>& values);
    // Writes the pending values now, or when the last write is StatusSyncIntervalMs old.
    void SaveSoon();
    bool Replace(const QString& path, const QMap<QString, QString>& values);
    void ReportFailure(const QString& path);

    // A meter's own key for `key`.
    QString MeterKey(const QString& key) const;

    const QString& appName_;
    // Set for one meter's view of the shared store.
    SettingsStore* shared_ = nullptr;
    QString meterId_;
    QString statusId_;
    bool inheritShared_ = false;
    QString path_;
    QString pathFor_;
    bool pathKnown_ = false;
    // Values waiting for the next coalesced write: status keys, and run-only values asked saved.
    QHash<QString, QString> pending_;
    QHash<QString, QString> runOnly_;
    int runOnlyDepth_ = 0;
    QElapsedTimer sinceSync_;
    QTimer trailingSync_;
    int fileSyncs_ = 0;
    bool failureReported_ = false;
    std::function<void(const QString&)> failureHandler_;
};
