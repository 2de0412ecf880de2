#include "calibration/CalFolder.h"

#include "calibration/CalFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString CalFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // No data folder can be named without a home folder: the current one is all there is.
    return QDir::cleanPath(folder.isEmpty() ? QDir::currentPath() : folder);
}

QString DefaultCalPath() {
    return QDir(CalFolder()).filePath(DefaultCalFileName);
}

bool IsDefaultCalPath(const QString& path) {
    const QFileInfo info(path);
    return IsDefaultCalName(info.fileName()) && QDir::cleanPath(info.absolutePath()) == CalFolder();
}
