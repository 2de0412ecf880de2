#pragma once

#include "calibration/CalFile.h"

#include <QString>

#include <optional>
#include <vector>

// Checks on the counts a user puts into a calibration file in the editor. Files are never judged
// when they load: a detector may flatten out or fold back at the ends of its range, and a file
// measured that way keeps working as before.

// One data cell: range 1..4 and data row 0..CalRowCount-1 (row k at k + CalLowestLevelDbm).
struct CalCell {
    int range = 0;
    int row = 0;
    friend bool operator==(const CalCell&, const CalCell&) = default;
};

// The level of data row k as the grid shows it, "-38.0".
QString CalRowLevelText(int row);

// The count in `text` when it is one the ADC can give, 0 to CountMax; empty otherwise.
std::optional<float> EnteredCount(const QString& text);

// What the user is told when `text` is refused for `cell`, whose text stays `kept`.
QString RefusedCountText(const CalCell& cell, const QString& kept);

struct CalSaveProblems {
    // Cells that hold no count from 0 to CountMax.
    std::vector<CalCell> notCounts;
    // Cells whose count is not above the count one dB lower in the same range, so the table rule
    // reads a level from the wrong pair of rows there.
    std::vector<CalCell> notRising;

    bool Empty() const { return notCounts.empty() && notRising.empty(); }
};

// Every cell a saved file would be wrong at, range by range, lowest level first. A cell that
// holds no count is compared with neither neighbour.
CalSaveProblems FindSaveProblems(const CalRows& rows);

// The warning that names those cells by range (with its name from the header when it has its
// own) and level, and asks whether to save anyway.
QString SaveProblemsText(const CalNames& names, const CalSaveProblems& problems);
