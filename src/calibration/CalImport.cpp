#include "calibration/CalImport.h"

#include "calibration/CalCount.h"
#include "calibration/FrequencyText.h"

#include <QFileInfo>

#include <algorithm>
#include <vector>

GridRead ImportCalFile(const QString& calPath,
                       const std::array<double, CalColumnCount>& frequenciesHz, const QDate& date,
                       double uncertaintyDb) {
    const CalFileContents contents = ReadCalFile(calPath);
    if (contents.outcome != CalReadOutcome::Loaded) {
        return {std::nullopt, QStringLiteral("%1: %2").arg(calPath, contents.reason)};
    }
    for (std::size_t n = 0; n < frequenciesHz.size(); ++n) {
        const auto same = std::find(frequenciesHz.begin() + static_cast<std::ptrdiff_t>(n) + 1,
                                    frequenciesHz.end(), frequenciesHz[n]);
        if (same != frequenciesHz.end()) {
            return {std::nullopt,
                    QStringLiteral("%1: ranges %2 and %3 are both given %4; each range needs a "
                                   "frequency of its own")
                        .arg(calPath, QString::number(n + 1),
                             QString::number(same - frequenciesHz.begin() + 1),
                             FormatFrequency(frequenciesHz[n]))};
        }
    }
    const QString fileName = QFileInfo(calPath).fileName();
    std::vector<GridPoint> points;
    points.reserve(static_cast<std::size_t>(CalColumnCount * CalRowCount));
    for (std::size_t n = 0; n < frequenciesHz.size(); ++n) {
        const QString reference = fileName + QStringLiteral(", ") + contents.names.at(n).trimmed();
        for (std::size_t k = 0; k < contents.rows.size(); ++k) {
            const QString& text = contents.rows[k].at(n);
            const std::optional<float> count = ParseCalCount(text);
            if (!count) {
                return {std::nullopt,
                        QStringLiteral("%1, range %2 at %3 dBm: the count \"%4\" is not a number")
                            .arg(calPath, QString::number(n + 1),
                                 QString::number(static_cast<int>(k) + CalLowestLevelDbm), text)};
            }
            points.push_back({frequenciesHz[n],
                              static_cast<double>(static_cast<int>(k) + CalLowestLevelDbm),
                              static_cast<double>(*count), date, reference});
        }
    }
    GridBuild built = BuildGrid(points, uncertaintyDb);
    if (!built.grid) {
        if (!built.pointIndex) {
            return {std::nullopt, QStringLiteral("%1: %2").arg(calPath, built.problem)};
        }
        const auto range = *built.pointIndex / static_cast<std::size_t>(CalRowCount) + 1;
        return {
            std::nullopt,
            QStringLiteral("%1, range %2: %3").arg(calPath, QString::number(range), built.problem)};
    }
    return {std::move(built.grid), QString()};
}
