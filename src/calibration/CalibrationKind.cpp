#include "calibration/CalibrationKind.h"

#include "calibration/CalFile.h"

#include <QFileInfo>

CalibrationKind KindOfOutput(const QString& outPath) {
    return QFileInfo(outPath).suffix().compare(QLatin1String("cal"), Qt::CaseInsensitive) == 0
               ? CalibrationKind::RangeTable
               : CalibrationKind::Grid;
}

QString PlanProblemFor(const CalibrationPlan& plan, CalibrationKind kind) {
    if (kind == CalibrationKind::RangeTable && plan.frequenciesHz.size() != CalColumnCount) {
        return QStringLiteral("A calibration file (.cal) holds four ranges: the plan must name "
                              "exactly four frequencies, one for each range, not %1.")
            .arg(plan.frequenciesHz.size());
    }
    return QString();
}
