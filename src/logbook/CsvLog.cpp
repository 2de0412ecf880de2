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
    ownsFile_ = path != QStringLiteral("-");
    written_ = file_->isSequential() ? 0 : file_->pos();
    rows_ = 0;
    firstMs_ = 0;
    buffer_ = HeaderRow();
    rowEnds_ = {buffer_.size()};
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
        firstMs_ = reading.TimeMs();
    }
    buffer_ += Row(reading, offsetDb, static_cast<double>(reading.TimeMs() - firstMs_) / 1000.0);
    rowEnds_.append(buffer_.size());
    ++rows_;
    if (buffer_.size() >= FlushBytes) {
        Flush();
    }
}

bool CsvLog::Flush() {
    if (!file_) {
        return false;
    }
    QByteArray page;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < rowEnds_.size(); ++i) {
        const qsizetype end = rowEnds_.at(i);
        const QByteArrayView row = QByteArrayView(buffer_).sliced(begin, end - begin);
        begin = end;
        const qint64 start = written_ + page.size();
        const qint64 boundary = (start / PageBytes + 1) * PageBytes;
        const qint64 gap = boundary - (start + row.size());
        const qsizetype next = i + 1 < rowEnds_.size() ? rowEnds_.at(i + 1) - end : MaxRowBytes;
        // A row that crosses the boundary after all (standard output is not stretched) goes out
        // on its own.
        if (gap < 0 && !page.isEmpty() && !WritePage(page)) {
            return false;
        }
        // The header, at the start, is never stretched.
        if (ownsFile_ && start > 0 && gap > 0 && gap < next) {
            AppendPadded(page, row, gap);
        } else {
            page += row;
        }
        if (written_ + page.size() >= boundary && !WritePage(page)) {
            return false;
        }
    }
    if (!page.isEmpty() && !WritePage(page)) {
        return false;
    }
    buffer_.clear();
    rowEnds_.clear();
    return true;
}

void CsvLog::AppendPadded(QByteArray& page, QByteArrayView row, qint64 zeros) {
    // The elapsed time is the second field and always has a fraction: zeros after its last digit
    // leave its value as it was. The time before it holds no comma.
    const qsizetype comma = row.indexOf(',');
    const qsizetype elapsedEnd = comma < 0 ? -1 : row.indexOf(',', comma + 1);
    if (elapsedEnd < 0) {
        page += row;
        return;
    }
    page += row.first(elapsedEnd);
    page += QByteArray(zeros, '0');
    page += row.sliced(elapsedEnd);
}

bool CsvLog::WritePage(QByteArray& page) {
    const qint64 written = file_->write(page);
    if (written != page.size()) {
        const QString reason =
            written < 0 ? file_->errorString()
                        : QStringLiteral("only %1 of %2 bytes could be written (is the disk full?)")
                              .arg(written)
                              .arg(page.size());
        // Cut off what the write left of a row: the file ends in the last whole row it took.
        if (written > 0 && ownsFile_) {
            file_->resize(written_ + page.lastIndexOf('\n', written - 1) + 1);
        }
        Fail(reason);
        return false;
    }
    written_ += page.size();
    page.clear();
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
    rowEnds_.clear();
    emit failed(QStringLiteral("Logging to %1 stopped: %2").arg(path_, reason));
}

QByteArray CsvLog::HeaderRow() {
    return "time,elapsed_s,level_dbm,watts,count,range,calibration,offset_db,average_dbm\r\n";
}

QByteArray CsvLog::Row(const Reading& reading, double offsetDb, double elapsedSeconds) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(reading.TimeMs());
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
