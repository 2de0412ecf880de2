#pragma once

#include "calibration/CalFileAccess.h"
#include "ports/MainView.h"
#include "state/SettingsStore.h"
#include "state/SharedState.h"

#include <QIODevice>
#include <QString>

#include <array>

// A calibration file: a header line of four range names, then 94 data rows of four counts, row k
// for k - 80 dBm, column n for range n; fields separated by ",", every line ended by CR LF. Text
// is read and written as UTF-8, so everything the program writes itself (ASCII) reads back as
// written. How fields are split is told in CalFieldReader.h.

constexpr int CalColumnCount = SharedState::RangeCount;
constexpr int CalRowCount = SharedState::CalTableSize;
// Data row k holds the counts at k + CalLowestLevelDbm.
constexpr int CalLowestLevelDbm = -80;
// Header plus rows: the fields a reader needs; anything after them is never read.
constexpr int CalFieldCount = CalColumnCount * (1 + CalRowCount);

using CalNames = std::array<QString, CalColumnCount>;
using CalRow = std::array<QString, CalColumnCount>;
using CalRows = std::array<CalRow, CalRowCount>;

enum class CalReadOutcome { Loaded, CannotOpen, ReadFailed };

struct CalFileContents {
    CalReadOutcome outcome = CalReadOutcome::CannotOpen;
    // Why the file could not be opened or read, for the user; empty when it loaded.
    QString reason;
    // Exactly as read; after a reading failure the fields read so far, the rest empty.
    CalNames names;
    CalRows rows;
};

// The four names and 94 rows of a file, as text, without any conversion.
CalFileContents ReadCalFile(const QString& name);
// The same from a device open for reading, from where it stands; it is never CannotOpen.
CalFileContents ReadCalFile(QIODevice& device);

// Writes the header and the 94 rows, each text exactly as given, joined by "," and ended by
// CR LF, as a whole file (WriteWholeFile): on failure the old file is untouched.
CalWriteResult WriteCalFile(const QString& name, const CalNames& names, const CalRows& rows);

// What a file holds for one range: the four names and that range's 94 counts, or why not.
struct CalColumnRead {
    CalReadOutcome outcome = CalReadOutcome::CannotOpen;
    QString reason;
    CalNames names;
    std::array<float, CalRowCount> counts{};
};

// Reads range `range`'s column (1..4) of a file: it loads only when the whole file has been read
// and every count of the column converts (CalCount.h). The other three columns are read and
// dropped.
CalColumnRead ReadCalColumn(const QString& name, int range);
// The same from a device open for reading, from where it stands; it is never CannotOpen.
CalColumnRead ReadCalColumn(QIODevice& device, int range);

struct CalLoadResult {
    CalReadOutcome outcome = CalReadOutcome::CannotOpen;
    QString reason;
};

// Loads range `range`'s column (1..4) of the file named under "LastOpened" (default: the data
// folder's Default.cal, CalFolder.h). CalFileName always takes that name. The range captions and
// CalTable change only when the column loaded; otherwise they keep what they held. The file label
// is left alone. A range outside 1..4 changes nothing but CalFileName and fails.
CalLoadResult LoadCalColumn(int range, SharedState& state, SettingsStore& store, MainView& view);
