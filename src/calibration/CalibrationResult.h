#pragma once

#include "calibration/CalFile.h"
#include "calibration/CalibrationPoint.h"
#include "calibration/FrequencyGrid.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

// Whether a point can go into a calibration, given the count of the used point below it at the
// same frequency (none for the first): not when its count lies within a count of the converter's
// ends (0 or 4095), nor when it is not above that count. Sets `used` and `note`.
void JudgePoint(CalibrationPoint& point, std::optional<double> usedCountBelow);

// The used points as a frequency calibration, each dated `date` and referenced `reference`. A
// frequency with fewer than two used points is left out and named in `left`.
GridBuild CalibrationGrid(const std::vector<CalibrationPoint>& points, const QDate& date,
                          const QString& reference, QStringList& left,
                          double uncertaintyDb = FrequencyGrid::DefaultUncertaintyDb);

// A calibration file's four ranges from four measured frequencies, range n from
// `frequenciesHz[n - 1]`: each whole dBm's count interpolated between the used points, and
// beyond the lowest or highest used point extended along the end segment (held within 0 to
// 4095), those levels listed in `extended`.
struct CalTableBuild {
    std::optional<CalRows> rows;
    CalNames names;
    QStringList extended;
    QString problem;
};
CalTableBuild CalibrationTable(const std::vector<CalibrationPoint>& points,
                               const std::array<double, CalColumnCount>& frequenciesHz);

// Per frequency, the straight line of level against count through the used points, least
// squares: the log detector's law.
struct CurveFit {
    double frequencyHz = 0.0;
    double interceptDbm = 0.0;
    double dbPerCount = 0.0;
    // False when the frequency has fewer than two used points.
    bool valid = false;

    double LevelAt(double count) const { return interceptDbm + dbPerCount * count; }
};
std::vector<CurveFit> FitCurves(const std::vector<CalibrationPoint>& points);
// A point's level less the fitted line's level at its count, in dB; empty without a valid fit.
std::optional<double> Residual(const CalibrationPoint& point, const std::vector<CurveFit>& fits);

// The report's table: a header line, then one line per point with frequency, set level, reference
// level (empty without one), count, noise, readings, whether it was used (and why not) and its
// residual.
QByteArray CalibrationReportCsv(const std::vector<CalibrationPoint>& points);

// Beside the calibration file `outPath`: "<outPath>.report.csv" and "<outPath>.report.png".
QString ReportCsvPath(const QString& outPath);
QString ReportPlotPath(const QString& outPath);
// A name for the partial result of a run that did not complete, beside `outPath` and new:
// "<base>.partial-<yyyyMMdd-HHmmss>.<ext>", never an existing file.
QString PartialResultPath(const QString& outPath);
