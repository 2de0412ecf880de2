#include "logbook/CsvLog.h"

#include "measure/Power.h"

#include <QDateTime>
#include <QFileInfo>
#include <QtNumeric>

#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Below this size a number is written with its fixed decimals; beyond it (a calibration
// extrapolated far past its points gives levels like 1e30 dBm) in exponent form, so that no field
// grows past a few characters and no row past MaxRowBytes.
constexpr double LargestFixed = 1e12;

QByteArray Decimal(double value, int decimals) {
    return std::isfinite(value) && std::fabs(value) >= LargestFixed
               ? QByteArray::number(value, 'e', 6)
               : QByteArray::number(value, 'f', decimals);
}

// Local ISO-8601 time with microseconds and the UTC offset: 2026-12-16T10:20:30.045123+01:00.
// Empty for a time outside the years 0 to 9999, which ISO-8601 has no plain form for.
QByteArray LocalTime(qint64 timeUs) {
    const qint64 ms = timeUs / 1000 - (timeUs % 1000 < 0 ? 1 : 0);
    const qint64 us = timeUs - ms * 1000;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    QByteArray text =
        local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs).toLatin1();
    // Three more digits after the milliseconds, ahead of the offset.
    const qsizetype point = text.indexOf('.');
    if (point >= 0 && point + 4 <= text.size()) {
        text.insert(point + 4, QByteArray::number(us).rightJustified(3, '0'));
    }
    return text;
}

// Seconds with six decimals, from whole microseconds: no rounding on the way.
QByteArray Seconds(qint64 us) {
    QByteArray text = us < 0 ? QByteArray("-") : QByteArray();
    const quint64 magnitude = us < 0 ? 0 - static_cast<quint64>(us) : static_cast<quint64>(us);
    text += QByteArray::number(magnitude / 1'000'000);
    text += '.';
    text += QByteArray::number(magnitude % 1'000'000).rightJustified(6, '0');
    return text;
}

QByteArray CalibrationText(CalibrationMode mode) {
    switch (mode) {
    case CalibrationMode::Table:
        return "table";
    case CalibrationMode::Grid:
        return "grid";
    case CalibrationMode::Quick:
        break;
    }
    return "quick";
}

QByteArray FlagText(RangeFlag flag) {
    switch (flag) {
    case RangeFlag::Over:
        return "over";
    case RangeFlag::Under:
        return "under";
    case RangeFlag::None:
        break;
    }
    return QByteArray();
}

QByteArray LimitText(LimitVerdict verdict) {
    switch (verdict) {
    case LimitVerdict::Pass:
        return "pass";
    case LimitVerdict::FailHigh:
        return "fail-high";
    case LimitVerdict::FailLow:
        return "fail-low";
    case LimitVerdict::None:
        break;
    }
    return QByteArray();
}

} // namespace

CsvLog::~CsvLog() {
    Close();
}

bool CsvLog::Open(const QString& path, QString& error, LogOpening opening, LogColumns columns) {
    Close();
    failure_.clear();
    auto file = std::make_unique<QFile>();
    const bool toStandardOutput = path == QStringLiteral("-");
    if (!toStandardOutput) {
        file->setFileName(path);
    }
    const QFileInfo before(path);
    // Only a file of our own can be added to (opened without emptying it, created when missing);
    // a pipe or a device is written as it is.
    const bool appending =
        opening == LogOpening::Append && !toStandardOutput && (before.isFile() || !before.exists());
    const QIODevice::OpenMode mode =
        appending ? QIODevice::ReadWrite | QIODevice::Unbuffered
                  : QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered;
    // Standard output by its descriptor, not the C library's stream: a reader that has gone (a
    // closed pipe) then fails the next write instead of vanishing into the stream's buffer.
    const bool opened =
        toStandardOutput ? file->open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered)
                         : file->open(mode);
    if (!opened) {
        error = (appending && before.exists()
                     ? QStringLiteral("Cannot open the log file %1 to append to it: %2")
                     : QStringLiteral("Cannot create the log file %1: %2"))
                    .arg(path, file->errorString());
        return false;
    }
    qint64 existing = 0;
    if (appending) {
        // Checked on the file as opened: the bytes looked at are those the rows go after.
        if (const QString obstacle = AppendObstacle(*file, HeaderRow(columns));
            !obstacle.isEmpty()) {
            error = QStringLiteral("Cannot append to the log file %1: %2").arg(path, obstacle);
            return false;
        }
        existing = file->size();
        if (!file->seek(existing)) {
            error = QStringLiteral("Cannot append to the log file %1: %2")
                        .arg(path, file->errorString());
            return false;
        }
    }
    file_ = std::move(file);
    path_ = path;
    columns_ = columns;
    ownsFile_ = !toStandardOutput;
    struct stat opened_file {};
    if (ownsFile_ && fstat(file_->handle(), &opened_file) == 0) {
        device_ = opened_file.st_dev;
        inode_ = opened_file.st_ino;
    }
    written_ = file_->isSequential() ? 0 : file_->pos();
    // A file added to has its header already, and it counts as this log's.
    linesWritten_ = existing > 0 ? 1 : 0;
    rows_ = 0;
    firstUs_ = 0;
    buffer_ = existing > 0 ? QByteArray() : HeaderRow(columns_);
    rowEnds_.clear();
    if (!buffer_.isEmpty()) {
        rowEnds_.append(buffer_.size());
    }
    if (!Flush()) {
        error = failure_;
        return false;
    }
    return true;
}

bool CsvLog::Append(const Reading& reading, double offsetDb, bool pause, LimitVerdict limit,
                    const LoggedLine& line) {
    if (!file_) {
        return false;
    }
    if (rows_ == 0) {
        firstUs_ = reading.timeUs;
    }
    qint64 elapsedUs = 0;
    // Times from the clock are decades apart at most; an overflow is a time that came wrong.
    buffer_ +=
        Row(reading, offsetDb,
            qSubOverflow(reading.timeUs, firstUs_, &elapsedUs) ? std::nullopt
                                                               : std::optional<qint64>(elapsedUs),
            pause, limit, columns_, line);
    rowEnds_.append(buffer_.size());
    ++rows_;
    return buffer_.size() < FlushBytes || Flush();
}

bool CsvLog::Flush() {
    if (!file_) {
        return false;
    }
    QByteArray page;
    qint64 lines = 0;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < rowEnds_.size(); ++i) {
        const qsizetype end = rowEnds_.at(i);
        const QByteArrayView row = QByteArrayView(buffer_).sliced(begin, end - begin);
        begin = end;
        const qint64 start = written_ + page.size();
        const qint64 boundary = (start / PageBytes + 1) * PageBytes;
        const qint64 gap = boundary - (start + row.size());
        const qsizetype next =
            i + 1 < rowEnds_.size() ? rowEnds_.at(i + 1) - end : MaxRowBytesWith(columns_);
        // A row that crosses the boundary after all (standard output is not stretched) goes out
        // on its own.
        if (gap < 0 && !page.isEmpty() && !WritePage(page, lines)) {
            return false;
        }
        // The header, at the start, is never stretched.
        if (ownsFile_ && start > 0 && gap > 0 && gap < next) {
            AppendPadded(page, row, gap);
        } else {
            page += row;
        }
        ++lines;
        if (written_ + page.size() >= boundary && !WritePage(page, lines)) {
            return false;
        }
    }
    if (!page.isEmpty() && !WritePage(page, lines)) {
        return false;
    }
    buffer_.clear();
    rowEnds_.clear();
    return true;
}

void CsvLog::AppendPadded(QByteArray& page, QByteArrayView row, qint64 spaces) {
    // Every row ends in the empty pad field and CR LF.
    page += row.chopped(2);
    page += QByteArray(spaces, ' ');
    page += row.last(2);
}

bool CsvLog::WritePage(QByteArray& page, qint64& lines) {
    const qint64 written = file_->write(page);
    if (written != page.size()) {
        const QString reason =
            written < 0 ? file_->errorString()
                        : QStringLiteral("only %1 of %2 bytes could be written (is the disk full?)")
                              .arg(written)
                              .arg(page.size());
        // Cut off what the write left of a row: the file ends in the last whole row it took.
        if (written > 0) {
            const QByteArrayView whole =
                QByteArrayView(page).first(page.lastIndexOf('\n', written - 1) + 1);
            linesWritten_ += whole.count('\n');
            if (ownsFile_) {
                file_->resize(written_ + whole.size());
            }
        }
        Fail(reason);
        return false;
    }
    written_ += page.size();
    linesWritten_ += lines;
    lines = 0;
    page.clear();
    return true;
}

bool CsvLog::FileGoneFromPath() const {
    struct stat atPath {};
    return ownsFile_ && inode_ != 0 &&
           (stat(QFile::encodeName(path_).constData(), &atPath) != 0 || atPath.st_dev != device_ ||
            atPath.st_ino != inode_);
}

bool CsvLog::Close() {
    if (!file_) {
        return failure_.isEmpty();
    }
    if (!Flush()) {
        return false;
    }
    if (FileGoneFromPath()) {
        Fail(QStringLiteral("the file was removed or replaced while the log was written; its "
                            "%1 rows went with it")
                 .arg(RowsWritten()));
        return false;
    }
    file_->close();
    file_.reset();
    return true;
}

void CsvLog::Fail(const QString& reason) {
    file_.reset();
    buffer_.clear();
    rowEnds_.clear();
    failure_ = QStringLiteral("Logging to %1 stopped: %2").arg(path_, reason);
}

QByteArray CsvLog::HeaderRow(LogColumns columns) {
    QByteArray header = "time,elapsed_s,level_dbm,watts,count,range,calibration,offset_db,"
                        "average_dbm,uncertainty_db,limit,flag,";
    if (columns.meter) {
        header += "meter,";
    }
    if (columns.ratio) {
        header += "ratio_db,";
    }
    if (columns.line) {
        header += "forward_dbm,reflected_dbm,return_loss_db,gamma,swr,mismatch_loss_db,net_w,";
    }
    return header + "pad\r\n";
}

namespace {

// A figure of the line: fixed decimals, "inf" or "-inf" where it has no finite value, empty when
// it is missing.
QByteArray LineFigure(std::optional<double> value, int decimals) {
    if (!value || std::isnan(*value)) {
        return {};
    }
    if (std::isinf(*value)) {
        return *value > 0 ? "inf" : "-inf";
    }
    return Decimal(*value, decimals);
}

// The columns a log of several meters adds, each with its comma.
QByteArray MeterFields(const Reading& reading, LogColumns columns, const LoggedLine& logged) {
    QByteArray fields;
    if (columns.meter) {
        fields += CsvLog::Field(reading.meter.left(48)) + ',';
    }
    if (columns.ratio) {
        fields += LineFigure(logged.ratioDb, 2) + ',';
    }
    if (columns.line) {
        const LineReadout line = logged.line.value_or(LineReadout{});
        for (const auto& [value, decimals] :
             {std::pair{line.forwardDbm, 2}, std::pair{line.reflectedDbm, 2},
              std::pair{line.returnLossDb, 2}, std::pair{line.reflection, 4},
              std::pair{line.swr, 3}, std::pair{line.mismatchLossDb, 3}}) {
            fields += LineFigure(value, decimals) + ',';
        }
        if (line.netWatts) {
            fields += QByteArray::number(*line.netWatts, 'e', 4);
        }
        fields += ',';
    }
    return fields;
}

} // namespace

QByteArray CsvLog::Row(const Reading& reading, double offsetDb, std::optional<qint64> elapsedUs,
                       bool pause, LimitVerdict limit, LogColumns columns, const LoggedLine& line) {
    QByteArray row = LocalTime(reading.timeUs);
    row += ',';
    if (elapsedUs) {
        row += Seconds(*elapsedUs);
    }
    if (pause) {
        // Nothing was measured: only the time, the flag and the meter.
        return row + ",,,,,,,,,,paused," + MeterFields(reading, columns, {}) + "\r\n";
    }
    row += ',';
    if (reading.levelDbm) {
        const double level = static_cast<double>(*reading.levelDbm) + offsetDb;
        row += Decimal(level, 2);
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
    row += CalibrationText(reading.calibration);
    row += ',';
    row += Decimal(offsetDb, 2);
    row += ',';
    if (reading.averageDbm) {
        row += Decimal(*reading.averageDbm + offsetDb, 2);
    }
    row += ',';
    if (reading.uncertaintyDb) {
        row += Decimal(static_cast<double>(*reading.uncertaintyDb), 3);
    }
    row += ',';
    row += LimitText(limit);
    row += ',';
    row += FlagText(reading.flag);
    if (reading.outsideCalibration) {
        row += reading.flag == RangeFlag::None ? "outside" : " outside";
    }
    row += ',';
    row += MeterFields(reading, columns, line);
    // The pad field: empty, or the spaces that stretch a row to a 4 KiB boundary.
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
