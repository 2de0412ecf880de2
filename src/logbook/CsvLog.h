#pragma once

#include "logbook/LogAppend.h"
#include "measure/CouplerMath.h"
#include "measure/LimitCheck.h"
#include "measure/Reading.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

// A reading log in CSV, shared by the bench window and the headless logger: a header row, then
// one row per reading: local ISO-8601 time with microseconds and offset, seconds since the first
// row (six decimals), level in dBm (offset applied), watts, raw count, range, calibration (quick,
// table or grid: the frequency calibration), offset in dB (the range's offset and the losses in
// front of the sensor at the reading's frequency), the moving average of the level over the
// averaging count (offset applied), that average's uncertainty in dB (95 %; empty until it can be
// told), the level against the pass/fail limits ("pass", "fail-high" or "fail-low"; empty when the
// limits are off or nothing was measured), the flags (over or under the calibration's levels, then
// "outside" when the frequency lies outside the frequency calibration, blank-separated; empty for
// none), and a pad field (empty, or spaces; see below).
//
// A log of several meters (LogColumns) adds, before the pad field, the meter column (the serial
// of the meter that took the row's reading) and, when two are logged, the line's figures
// (CouplerMath.h): the ratio of the second meter's averaged level over the first's in dB and,
// with the couplers' factors given, the forward and reflected line levels in dBm, the return loss
// in dB, |Γ|, the SWR ("inf" for a total reflection), the mismatch loss in dB and the net power in
// W. They stand on the second meter's row, from the two readings of the same pass, and are empty
// on the first meter's rows and wherever a level is missing.
// Comma-separated, "." as decimal point whatever the locale, RFC 4180 quoting. A level too large
// for fixed decimals (1e12 and beyond) is written in exponent form, so every row stays within
// MaxRowBytes.
//
// Rows are buffered and written in blocks, never synced per row; the owner flushes them (the
// log's writer thread does so once a second). The file always ends in a whole row. A failed
// write stops the log after cutting off what it left of a row, so everything up to the last
// whole row stays in the file; `Failure` then says why, naming the file. A file that is no longer
// at its path when the log closes (removed, or replaced by another) fails the log too: its rows
// are gone with it.
//
// A process killed while writing (kill -9, the out-of-memory killer) leaves whole rows too. The
// system cuts such a write short only where it crosses a 4 KiB boundary of the file, so no row
// crosses one: the last row before each boundary is stretched to end exactly on it, with spaces
// in its last field, the pad column, which CSV readers take as a text of blanks and which changes
// no value; and each write call carries the whole rows of one such 4 KiB block. The log on
// standard output (a pipe or a terminal) is never stretched: its writes of whole rows stay within
// 4 KiB, which a pipe passes whole.
// Which columns of a log of several meters it has; none for the single meter's log.
struct LogColumns {
    bool meter = false;
    bool ratio = false;
    bool line = false;
    bool operator==(const LogColumns&) const = default;
};

// The figures of a log row of two meters, from the same pass's averaged levels.
struct LoggedLine {
    std::optional<double> ratioDb;
    // Empty without the couplers' factors.
    std::optional<LineReadout> line;
};

class CsvLog {
public:
    // A burst larger than this goes out before the owner's next flush.
    static constexpr qsizetype FlushBytes = 64 * 1024;
    // The smallest memory page the system uses; larger pages hold whole 4 KiB blocks.
    static constexpr qint64 PageBytes = 4096;
    // Longer than any row (its fields are bounded: a time of at most 32 characters, no number
    // longer than 21, at most 175 bytes in all): a row that ends closer than this to a boundary,
    // with no later row buffered to tell whether the next fits, is stretched to the boundary.
    static constexpr qsizetype MaxRowBytes = 186;
    // The same for a log with `columns`: a meter's name is at most 48 bytes, each figure at most
    // 22 with its comma.
    static constexpr qsizetype MaxRowBytesWith(LogColumns columns) {
        return MaxRowBytes + (columns.meter ? 50 : 0) + (columns.ratio ? 22 : 0) +
               (columns.line ? 7 * 22 : 0);
    }

    CsvLog() = default;
    CsvLog(const CsvLog&) = delete;
    CsvLog& operator=(const CsvLog&) = delete;
    ~CsvLog();

    // Creates (or empties) the file and writes the header; "-" writes to standard output. To
    // append, a file that holds a log goes on after its last row (see AppendObstacle), and one
    // that is missing or empty gets the header. False with `error` filled in when the file
    // cannot be opened, may not be appended to, or the header cannot be written.
    bool Open(const QString& path, QString& error, LogOpening opening = LogOpening::Replace,
              LogColumns columns = {});
    // Adds a reading taken with `offsetDb` applied to its level, and its level's verdict against
    // the limits; elapsed time counts from this log's first row, also in a file appended to. A
    // pause row marks where the loop stopped taking readings for a while. False when the log has
    // failed.
    bool Append(const Reading& reading, double offsetDb, bool pause = false,
                LimitVerdict limit = LimitVerdict::None, const LoggedLine& line = {});
    // Writes every buffered row now; false when the log has failed.
    bool Flush();
    // Flushes, checks that the file is still where it was opened, and closes; false when the
    // last rows could not be written or the file has gone.
    bool Close();

    bool IsOpen() const { return file_ != nullptr; }
    QString Path() const { return path_; }
    // Rows added since opening.
    qint64 Rows() const { return rows_; }
    // Rows of this log whole in the file (the header and the rows of an appended file not
    // counted). Safe to ask from any thread,
    // while another writes.
    qint64 RowsWritten() const { return std::max<qint64>(0, linesWritten_ - 1); }
    // Why the log stopped, naming the file; empty while it has not failed.
    QString Failure() const { return failure_; }

    static QByteArray HeaderRow(LogColumns columns = {});
    // The row of `reading`, `elapsedUs` after the first; an elapsed time that cannot be told
    // leaves its field empty. A pause row has no level and "paused" in the flag column.
    static QByteArray Row(const Reading& reading, double offsetDb, std::optional<qint64> elapsedUs,
                          bool pause = false, LimitVerdict limit = LimitVerdict::None,
                          LogColumns columns = {}, const LoggedLine& line = {});
    // A text field as RFC 4180 wants it: quoted when it holds a comma, quote or line break.
    static QByteArray Field(const QString& text);

private:
    // Adds `row` to `page` with `spaces` spaces in its pad field.
    static void AppendPadded(QByteArray& page, QByteArrayView row, qint64 spaces);
    // Writes the `lines` rows of one 4 KiB block of the file and empties both; on failure the
    // log fails.
    bool WritePage(QByteArray& page, qint64& lines);
    // The file at `path_` is no longer the one this log opened.
    bool FileGoneFromPath() const;
    void Fail(const QString& reason);

    std::unique_ptr<QFile> file_;
    QString path_;
    LogColumns columns_;
    // Standard output may be a file with rows of others before ours: never cut back.
    bool ownsFile_ = false;
    // Which file the log opened (device and inode), to tell whether it is still at its path.
    quint64 device_ = 0;
    quint64 inode_ = 0;
    // Bytes of the file written by this log, all of them whole rows; where the next write starts
    // in a file of our own.
    qint64 written_ = 0;
    // Lines of this log in the file, the header included (an appended file's own).
    std::atomic<qint64> linesWritten_ = 0;
    QByteArray buffer_;
    // Where each buffered row ends in buffer_.
    QList<qsizetype> rowEnds_;
    qint64 rows_ = 0;
    qint64 firstUs_ = 0;
    QString failure_;
};
