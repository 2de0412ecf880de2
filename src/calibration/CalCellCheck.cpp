#include "calibration/CalCellCheck.h"

#include "calibration/CalCount.h"
#include "calibration/CalRangeLabel.h"
#include "meter/Mpsse.h"

#include <QStringList>

namespace {

// One line per range that has such cells: "Range 1 (HF): -38.0, -37.0 dBm".
QStringList CellLines(const CalNames& names, const std::vector<CalCell>& cells) {
    QStringList lines;
    for (int range = 1; range <= CalColumnCount; ++range) {
        QStringList levels;
        for (const CalCell& cell : cells) {
            if (cell.range == range) {
                levels << CalRowLevelText(cell.row);
            }
        }
        if (!levels.isEmpty()) {
            lines << CalRangeLabel(range, names.at(static_cast<size_t>(range - 1))) +
                         QStringLiteral(": ") + levels.join(QStringLiteral(", ")) +
                         QStringLiteral(" dBm");
        }
    }
    return lines;
}

} // namespace

QString CalRowLevelText(int row) {
    return QString::number(row + CalLowestLevelDbm, 'f', 1);
}

std::optional<float> EnteredCount(const QString& text) {
    const std::optional<float> count = ParseCalCount(text);
    if (!count || *count < 0.0f || *count > static_cast<float>(Mpsse::CountMax)) {
        return std::nullopt;
    }
    return count;
}

QString RefusedCountText(const CalCell& cell, const QString& kept) {
    const QString keeps = kept.isEmpty() ? QStringLiteral("The cell stays empty.")
                                         : QStringLiteral("The cell keeps %1.").arg(kept);
    return QStringLiteral("Range %1 at %2 dBm takes a count from 0 to %3, the scale of the "
                          "meter's 12-bit ADC; what was typed is not one. ")
               .arg(cell.range)
               .arg(CalRowLevelText(cell.row))
               .arg(Mpsse::CountMax) +
           keeps;
}

CalSaveProblems FindSaveProblems(const CalRows& rows) {
    CalSaveProblems problems;
    for (int range = 1; range <= CalColumnCount; ++range) {
        const auto column = static_cast<size_t>(range - 1);
        std::optional<float> below;
        for (int row = 0; row < CalRowCount; ++row) {
            const std::optional<float> count =
                EnteredCount(rows.at(static_cast<size_t>(row)).at(column));
            if (!count) {
                problems.notCounts.push_back({range, row});
            } else if (below && !(*count > *below)) {
                problems.notRising.push_back({range, row});
            }
            below = count;
        }
    }
    return problems;
}

QString SaveProblemsText(const CalNames& names, const CalSaveProblems& problems) {
    QStringList parts;
    if (!problems.notRising.empty()) {
        parts << QStringLiteral("These counts are not above the count 1 dB lower, so levels "
                                "read near them would be wrong:\r\n") +
                     CellLines(names, problems.notRising).join(QStringLiteral("\r\n"));
    }
    if (!problems.notCounts.empty()) {
        parts
            << QStringLiteral("These cells hold no count from 0 to %1:\r\n").arg(Mpsse::CountMax) +
                   CellLines(names, problems.notCounts).join(QStringLiteral("\r\n"));
    }
    parts << QStringLiteral("Save the calibration file anyway?");
    return parts.join(QStringLiteral("\r\n\r\n"));
}
