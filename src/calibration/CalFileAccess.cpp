#include "calibration/CalFileAccess.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

CalWriteResult Failure(const QFileDevice& file) {
    const QFileDevice::FileError error =
        file.error() == QFileDevice::NoError ? QFileDevice::UnspecifiedError : file.error();
    return {false, static_cast<int>(error), file.errorString()};
}

} // namespace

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

CalWriteResult WriteWholeFile(const QString& name, const QByteArray& bytes) {
    QSaveFile file(name);
    // A file the user may write in a folder they may not: written in place, every write still
    // checked.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        return Failure(file);
    }
    if (file.write(bytes) != bytes.size()) {
        const CalWriteResult failure = Failure(file);
        file.cancelWriting();
        return failure;
    }
    if (!file.commit()) {
        return Failure(file);
    }
    return {true, 0, QString()};
}
