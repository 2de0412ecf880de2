#include "calibration/CalFileAccess.h"

#include <QFileInfo>

bool OpenRegularFileForReading(QFile& file, QString& reason) {
    const QFileInfo info(file.fileName());
    if (info.exists() && !info.isFile()) {
        reason = QStringLiteral("it is not a regular file");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return false;
    }
    return true;
}
