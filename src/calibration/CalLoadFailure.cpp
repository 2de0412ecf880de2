#include "calibration/CalLoadFailure.h"

#include <QFileInfo>

QString CalLoadFailureText(const QString& name, const CalLoadResult& result) {
    const QString path = QFileInfo(name).absoluteFilePath();
    const QString sentence =
        result.outcome == CalReadOutcome::CannotOpen
            ? QStringLiteral("The calibration file %1 could not be opened (%2).")
            : QStringLiteral("Error reading the calibration file %1 (%2).");
    return sentence.arg(path, result.reason);
}
