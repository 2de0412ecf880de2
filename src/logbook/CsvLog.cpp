#include "logbook/CsvLog.h"

#include "measure/Power.h"

#include <QDateTime>

#include <unistd.h>

CsvLog::~CsvLog() {
    Close();
}

bool CsvLog::Open(const QString& path, QString& error) {
    Close();
    auto file = std::make_unique<QFile>();
    const bool opened =
        path == QStringLiteral("-")
            // By its descriptor, not the C library's stream: a reader that has gone (a closed
            // pipe) then fails the next write instead of vanishing into the stream's buffer.
            ? file->open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered)
            : (file->setFileName(path),
               file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered));
    if (!opened) {
        error = QStringLiteral("Cannot create the log file %1: %2").arg(path, file->errorString());
        return false;
    }
    file_ = std::move(file);
    path_ = path;
    rows_ = 0;
    firstMs_ = 0;
    buffer_ = HeaderRow();
    flushTimer_.setInterval(FlushIntervalMs);
    connect(&flushTimer_, &QTimer::timeout, this, &CsvLog::Flush, Qt::UniqueConnection);
    flushTimer_.start();
    return Flush();
}

void CsvLog::Append(const Reading& reading, double offsetDb) {
    if (!file_) {
        return;
    }
    if (rows_ == 0) {
        firstMs_ = reading.timeMs;
    }
    buffer_ += Row(reading, offsetDb, static_cast<double>(reading.timeMs - firstMs_) / 1000.0);
    ++rows_;
    if (buffer_.size() >= FlushBytes) {
        Flush();
    }
}

bool CsvLog::Flush() {
    if (!file_) {
        return false;
    }
    if (buffer_.isEmpty()) {
        return true;
    }
    const qint64 written = file_->write(buffer_);
    if (written != buffer_.size()) {
        Fail(file_->errorString());
        return false;
    }
    buffer_.clear();
    return true;
}

bool CsvLog::Close() {
    if (!file_) {
        return true;
    }
    const bool flushed = Flush();
    if (file_) {
        file_->close();
        file_.reset();
    }
    flushTimer_.stop();
    return flushed;
}

void CsvLog::Fail(const QString& reason) {
    flushTimer_.stop();
    file_.reset();
    buffer_.clear();
    emit failed(QStringLiteral("Logging to %1 stopped: %2").arg(path_, reason));
}

QByteArray CsvLog::HeaderRow() {
    return "time,elapsed_s,level_dbm,watts,count,range,calibration,offset_db,average_dbm\r\n";
}

QByteArray CsvLog::Row(const Reading& reading, double offsetDb, double elapsedSeconds) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(reading.timeMs);
    QByteArray row =
        local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs).toLatin1();
    row += ',';
    row += QByteArray::number(elapsedSeconds, 'f', 3);
    row += ',';
    if (reading.levelDbm) {
        const double level = static_cast<double>(*reading.levelDbm) + offsetDb;
        row += QByteArray::number(level, 'f', 2);
        row += ',';
        row += QByteArray::number(DbmToWatts(level), 'e', 4);
    } else {
        row += ',';
    }
    row += ',';
    row += QByteArray::number(reading.count);
    row += ',';
    row += QByteArray::number(reading.range);
    row += ',';
    row += Field(reading.calibration == CalibrationMode::Table ? QStringLiteral("table")
                                                               : QStringLiteral("quick"));
    row += ',';
    row += QByteArray::number(offsetDb, 'f', 2);
    row += ',';
    if (reading.averageDbm) {
        row += QByteArray::number(*reading.averageDbm + offsetDb, 'f', 2);
    }
    row += "\r\n";
    return row;
}

QByteArray CsvLog::Field(const QString& text) {
    QByteArray bytes = text.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\n') &&
        !bytes.contains('\r')) {
        return bytes;
    }
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}
