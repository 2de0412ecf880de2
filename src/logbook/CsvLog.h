#pragma once

#include "measure/Reading.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

// A reading log in CSV, shared by the bench window and the headless logger: a header row, then
// one row per reading: local ISO-8601 time with milliseconds and offset, elapsed seconds, level in
// dBm (offset applied), watts, raw count, range, calibration (quick or table), offset in dB, and
// the moving average of the level over the averaging count (offset applied).
// Comma-separated, "." as decimal point whatever the locale, RFC 4180 quoting.
//
// Rows are buffered and reach the file at least once a second, never synced per row, so the
// measuring loop never waits on the disk. A failed write stops the log: everything up to the last
// good write stays in the file, and `failed` says once why, naming the file.
class CsvLog : public QObject {
    Q_OBJECT
public:
    static constexpr int FlushIntervalMs = 1000;
    // A burst larger than this goes out before the second is up.
    static constexpr qsizetype FlushBytes = 64 * 1024;

    ~CsvLog() override;

    // Creates (or empties) the file and writes the header; "-" writes to standard output. False
    // with `error` filled in when the file cannot be opened.
    bool Open(const QString& path, QString& error);
    // Adds a reading taken with `offsetDb` applied to its level; elapsed time counts from the
    // first row.
    void Append(const Reading& reading, double offsetDb);
    // Writes every buffered row now; false when the log has failed.
    bool Flush();
    // Flushes and closes; false when the last rows could not be written.
    bool Close();

    bool IsOpen() const { return file_ != nullptr; }
    QString Path() const { return path_; }
    qint64 Rows() const { return rows_; }

    static QByteArray HeaderRow();
    static QByteArray Row(const Reading& reading, double offsetDb, double elapsedSeconds);
    // A text field as RFC 4180 wants it: quoted when it holds a comma, quote or line break.
    static QByteArray Field(const QString& text);

signals:
    // The log has stopped on a failed write; `message` names the file and the reason.
    void failed(const QString& message);

private:
    void Fail(const QString& reason);

    std::unique_ptr<QFile> file_;
    QString path_;
    QByteArray buffer_;
    QTimer flushTimer_;
    qint64 rows_ = 0;
    qint64 firstMs_ = 0;
};
