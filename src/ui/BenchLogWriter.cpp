/*
 * Takes one CsvLog at a time through Open, Write and Close; the last two do nothing unless their
 * session matches the log held.
 */
#include "ui/BenchLogWriter.h"

void BenchLogWriter::Open(int session, const QString& path) {
    log_ = std::make_unique<CsvLog>();
    session_ = session;
    connect(log_.get(), &CsvLog::failed, this,
            [this](const QString& message) { emit failed(session_, message); });
    QString error;
    // A header that cannot be written fails the log through `failed` and leaves `error` empty.
    if (!log_->Open(path, error) && !error.isEmpty()) {
        emit failed(session, error);
    }
}

void BenchLogWriter::Write(int session, const std::vector<LoggedReading>& rows) {
    if (!log_ || session != session_) {
        return;
    }
    for (const LoggedReading& row : rows) {
        log_->Append(row.reading, row.offsetDb);
    }
}

void BenchLogWriter::Close(int session) {
    if (!log_ || session != session_) {
        return;
    }
    // The open state and path are taken before closing, so a log that was no longer open is not
    // announced as closed.
    const bool wasOpen = log_->IsOpen();
    const QString path = log_->Path();
    if (log_->Close() && wasOpen) {
        emit closed(session, path);
    }
    log_.reset();
}
