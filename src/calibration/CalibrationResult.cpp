#include "calibration/CalibrationResult.h"

#include "calibration/FrequencyText.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr double TopCount = 4095.0;

// The used points of each frequency, by the order measured (rising level).
std::map<double, std::vector<const CalibrationPoint*>>
UsedByFrequency(const std::vector<CalibrationPoint>& points) {
    std::map<double, std::vector<const CalibrationPoint*>> used;
    for (const CalibrationPoint& point : points) {
        if (point.used) {
            used[point.frequencyHz].push_back(&point);
        }
    }
    return used;
}

// The count at `levelDbm` on the piecewise line through `points` (rising level), its end
// segments extended; `extended` is set beyond them.
double CountAtLevel(const std::vector<const CalibrationPoint*>& points, double levelDbm,
                    bool& extended) {
    extended = levelDbm < points.front()->LevelDbm() || levelDbm > points.back()->LevelDbm();
    std::size_t upper = 1;
    while (upper + 1 < points.size() && points[upper]->LevelDbm() < levelDbm) {
        ++upper;
    }
    const CalibrationPoint& a = *points[upper - 1];
    const CalibrationPoint& b = *points[upper];
    const double share = (levelDbm - a.LevelDbm()) / (b.LevelDbm() - a.LevelDbm());
    return std::clamp(a.count + share * (b.count - a.count), 0.0, TopCount);
}

QString Number(double value, int decimals) {
    return QLocale::c().toString(value, 'f', decimals);
}

QString CsvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))) {
        return text;
    }
    return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

} // namespace

void JudgePoint(CalibrationPoint& point, std::optional<double> usedCountBelow) {
    point.used = true;
    point.note.clear();
    if (point.count < 1.0 || point.count > TopCount - 1.0) {
        point.used = false;
        point.note = QStringLiteral("at the converter's end");
    } else if (usedCountBelow && point.count <= *usedCountBelow) {
        point.used = false;
        point.note = QStringLiteral("count not above the level below");
    }
}

GridBuild CalibrationGrid(const std::vector<CalibrationPoint>& points, const QDate& date,
                          const QString& reference, QStringList& left, double uncertaintyDb) {
    const auto used = UsedByFrequency(points);
    std::vector<double> measured;
    for (const CalibrationPoint& point : points) {
        if (measured.empty() || measured.back() != point.frequencyHz) {
            measured.push_back(point.frequencyHz);
        }
    }
    std::vector<GridPoint> gridPoints;
    for (double frequencyHz : measured) {
        const auto found = used.find(frequencyHz);
        if (found == used.end() ||
            found->second.size() < std::size_t(FrequencyGrid::MinPointsPerFrequency)) {
            left << FormatFrequency(frequencyHz);
            continue;
        }
        for (const CalibrationPoint* point : found->second) {
            gridPoints.push_back({frequencyHz, point->LevelDbm(), point->count, date, reference});
        }
    }
    if (gridPoints.empty()) {
        GridBuild none;
        none.problem = QStringLiteral("no frequency has two usable points");
        return none;
    }
    return BuildGrid(gridPoints, uncertaintyDb);
}

CalTableBuild CalibrationTable(const std::vector<CalibrationPoint>& points,
                               const std::array<double, CalColumnCount>& frequenciesHz) {
    CalTableBuild table;
    const auto used = UsedByFrequency(points);
    CalRows rows;
    for (int column = 0; column < CalColumnCount; ++column) {
        const double frequencyHz = frequenciesHz[std::size_t(column)];
        const auto found = used.find(frequencyHz);
        if (found == used.end() || found->second.size() < 2) {
            table.problem = QStringLiteral("%1 has fewer than two usable points")
                                .arg(FormatFrequency(frequencyHz));
            return table;
        }
        table.names[std::size_t(column)] = FormatFrequency(frequencyHz);
        QStringList spans;
        std::optional<int> spanStart;
        for (int row = 0; row <= CalRowCount; ++row) {
            bool extended = false;
            if (row < CalRowCount) {
                const double count = CountAtLevel(found->second, row + CalLowestLevelDbm, extended);
                rows[std::size_t(row)][std::size_t(column)] = Number(std::round(count), 0);
            }
            if (extended && !spanStart) {
                spanStart = row + CalLowestLevelDbm;
            } else if (!extended && spanStart) {
                spans << QStringLiteral("%1 to %2 dBm")
                             .arg(*spanStart)
                             .arg(row - 1 + CalLowestLevelDbm);
                spanStart.reset();
            }
        }
        if (!spans.isEmpty()) {
            table.extended << QStringLiteral("range %1 (%2): %3")
                                  .arg(column + 1)
                                  .arg(table.names[std::size_t(column)],
                                       spans.join(QLatin1String(" and ")));
        }
    }
    table.rows = rows;
    return table;
}

std::vector<CurveFit> FitCurves(const std::vector<CalibrationPoint>& points) {
    std::vector<CurveFit> fits;
    for (const auto& [frequencyHz, used] : UsedByFrequency(points)) {
        CurveFit fit;
        fit.frequencyHz = frequencyHz;
        const double n = double(used.size());
        double sumCount = 0.0;
        double sumLevel = 0.0;
        for (const CalibrationPoint* point : used) {
            sumCount += point->count;
            sumLevel += point->LevelDbm();
        }
        const double meanCount = sumCount / n;
        const double meanLevel = sumLevel / n;
        double spread = 0.0;
        double covariance = 0.0;
        for (const CalibrationPoint* point : used) {
            spread += (point->count - meanCount) * (point->count - meanCount);
            covariance += (point->count - meanCount) * (point->LevelDbm() - meanLevel);
        }
        if (used.size() >= 2 && spread > 0.0) {
            fit.dbPerCount = covariance / spread;
            fit.interceptDbm = meanLevel - fit.dbPerCount * meanCount;
            fit.valid = true;
        }
        fits.push_back(fit);
    }
    return fits;
}

std::optional<double> Residual(const CalibrationPoint& point, const std::vector<CurveFit>& fits) {
    for (const CurveFit& fit : fits) {
        if (fit.frequencyHz == point.frequencyHz && fit.valid) {
            return point.LevelDbm() - fit.LevelAt(point.count);
        }
    }
    return std::nullopt;
}

QByteArray CalibrationReportCsv(const std::vector<CalibrationPoint>& points) {
    const std::vector<CurveFit> fits = FitCurves(points);
    QString text = QStringLiteral("frequency_hz,set_level_dbm,reference_level_dbm,count,"
                                  "noise_counts,readings,used,residual_db\r\n");
    for (const CalibrationPoint& point : points) {
        const std::optional<double> residual = point.used ? Residual(point, fits) : std::nullopt;
        text +=
            QStringList{FrequencyToText(point.frequencyHz),
                        Number(point.setLevelDbm, 2),
                        point.referenceLevelDbm ? Number(*point.referenceLevelDbm, 3) : QString(),
                        Number(point.count, 2),
                        Number(point.noiseCounts, 2),
                        QString::number(point.readings),
                        point.used ? QStringLiteral("yes") : CsvField(point.note),
                        residual ? Number(*residual, 3) : QString()}
                .join(QLatin1Char(','));
        text += QLatin1String("\r\n");
    }
    return text.toUtf8();
}

QString ReportCsvPath(const QString& outPath) {
    return outPath + QStringLiteral(".report.csv");
}

QString ReportPlotPath(const QString& outPath) {
    return outPath + QStringLiteral(".report.png");
}

QString PartialResultPath(const QString& outPath) {
    const QFileInfo info(outPath);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName() +
                         QStringLiteral(".partial-") + stamp;
    QString path = base + suffix;
    for (int n = 2; QFileInfo::exists(path); ++n) {
        path = base + QStringLiteral("-%1").arg(n) + suffix;
    }
    return path;
}
