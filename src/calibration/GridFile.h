#pragma once

#include "calibration/CalFileAccess.h"
#include "calibration/FrequencyGrid.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <optional>

// A frequency calibration file: UTF-8 text, one line per calibration point below a header block.
//
//   # format: wattline-frequency-calibration
//   # version: 1
//   # uncertainty_db: 0.1
//   # any other line beginning with "#" is a comment
//   frequency_hz,level_dbm,count,date,reference
//   433000000,-60,1012.5,2025-03-14,generator
//   433000000,-20,2610,2025-03-14,"NRP-Z21, s/n 1234"
//
// - The first line names the format. "version" is required before the column line; a file of a
//   later version is refused rather than misread. "uncertainty_db" is the calibration's own
//   uncertainty in dB (0.1 when absent). Other "# key: value" lines are comments.
// - The column line is exactly as shown. Each line after it is one point: frequency in Hz, the
//   level applied in dBm, the count the meter read (fractional for a mean), the date (YYYY-MM-DD)
//   and the reference used, free text, quoted as CSV quotes it (RFC 4180) when it holds a comma
//   or a quote. Numbers use "." as decimal point whatever the locale. Blank lines and "#" lines
//   are skipped anywhere.
// - Lines may end in LF or CR LF. Points may come in any order; the levels of one frequency need
//   not be those of another.
// - Bounds: FrequencyGrid's (frequencies, points per frequency, levels, counts, reference
//   length), at most MaxGridLineBytes per line and MaxGridFileBytes in all.
namespace GridFormat {
inline constexpr char Name[] = "wattline-frequency-calibration";
inline constexpr int Version = 1;
inline constexpr char Columns[] = "frequency_hz,level_dbm,count,date,reference";
} // namespace GridFormat

constexpr qsizetype MaxGridLineBytes = 1024;
constexpr qint64 MaxGridFileBytes = 8 * 1024 * 1024;

struct GridRead {
    std::optional<FrequencyGrid> grid;
    // For the user when there is no grid: the file's name, the line when one is to blame, and
    // what is wrong.
    QString error;
};

// Reads and checks a whole file; nothing but a whole, valid grid is ever given.
GridRead ReadGridFile(const QString& path);
// The same from an open device; `name` is the file's name as the error names it.
GridRead ReadGrid(QIODevice& device, const QString& name);

// The file's text for `grid`: the header (with `comments` as "#" lines), the column line, then
// every point by frequency and level.
QByteArray GridFileText(const FrequencyGrid& grid, const QStringList& comments = {});
// Writes that text whole or not at all (CalFileAccess.h).
CalWriteResult WriteGridFile(const QString& path, const FrequencyGrid& grid,
                             const QStringList& comments = {});
