#include "calibration/CalibrationOutput.h"

#include "calibration/CalibrationResult.h"
#include "calibration/GridFile.h"
#include "calibration/WholeFileWrite.h"

namespace {

QString WriteFailure(const QString& path, const FileWriteResult& result) {
    return QStringLiteral("%1 could not be written (%2).").arg(path, result.description);
}

} // namespace

CalibrationWrite WriteCalibration(const QString& outPath, const CalibrationPlan& plan,
                                  const std::vector<CalibrationPoint>& points,
                                  const QString& reference, const QDate& date) {
    CalibrationWrite write;
    const CalibrationKind kind = KindOfOutput(outPath);
    if (const QString problem = PlanProblemFor(plan, kind); !problem.isEmpty()) {
        write.error = problem;
        return write;
    }
    FileWriteResult written;
    if (kind == CalibrationKind::RangeTable) {
        std::array<double, CalColumnCount> frequencies{};
        std::copy_n(plan.frequenciesHz.begin(), CalColumnCount, frequencies.begin());
        const CalTableBuild table = CalibrationTable(points, frequencies);
        if (!table.rows) {
            write.error = QStringLiteral("No calibration file can be made: %1.").arg(table.problem);
            return write;
        }
        write.extended = table.extended;
        written = WriteCalFile(outPath, table.names, *table.rows);
    } else {
        QStringList left;
        const GridBuild grid = CalibrationGrid(points, date, reference, left);
        if (!grid.grid) {
            write.error =
                QStringLiteral("No frequency calibration can be made: %1.").arg(grid.problem);
            return write;
        }
        QStringList comments{QStringLiteral("automatic calibration against %1").arg(reference)};
        if (!left.isEmpty()) {
            comments << QStringLiteral("left out, fewer than two usable points: %1")
                            .arg(left.join(QLatin1String(", ")));
            write.leftOut = left;
        }
        written = WriteGridFile(outPath, *grid.grid, comments);
    }
    if (!written.ok) {
        write.error = WriteFailure(outPath, written);
        return write;
    }
    write.written << outPath;
    const QString reportPath = ReportCsvPath(outPath);
    const FileWriteResult report = WriteWholeFile(reportPath, CalibrationReportCsv(points));
    if (!report.ok) {
        write.error = WriteFailure(reportPath, report);
        return write;
    }
    write.written << reportPath;
    write.ok = true;
    return write;
}
