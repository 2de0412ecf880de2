#include "calibration/FileNameLookup.h"

#include <QDir>
#include <QFileInfo>

namespace {

FileNameLookup Failed(const QString& reason) {
    FileNameLookup lookup;
    lookup.outcome = FileNameLookup::Outcome::Failed;
    lookup.reason = reason;
    return lookup;
}

} // namespace

FileNameLookup LookUpFileName(const QString& name) {
    if (name.contains(QChar(u'\0'))) {
        return Failed(QStringLiteral("the name holds a character no file name may hold"));
    }
    const QString path = QDir::fromNativeSeparators(name);
    const qsizetype split = path.lastIndexOf(QLatin1Char('/')) + 1;
    const QString folderPart = path.left(split);
    const QString filePart = path.mid(split);

    const QString folder = folderPart.isEmpty() ? QStringLiteral(".") : QDir::cleanPath(folderPart);
    const QFileInfo folderInfo(folder);
    if (!folderInfo.exists()) {
        return Failed(
            QStringLiteral("the folder %1 does not exist").arg(folderInfo.absoluteFilePath()));
    }
    if (!folderInfo.isDir()) {
        return Failed(QStringLiteral("%1 is not a folder").arg(folderInfo.absoluteFilePath()));
    }
    if (!folderInfo.isReadable()) {
        return Failed(
            QStringLiteral("the folder %1 cannot be listed").arg(folderInfo.absoluteFilePath()));
    }

    const QStringList entries =
        QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    QString match;
    for (const QString& entry : entries) {
        if (entry == filePart) {
            match = entry;
            break;
        }
        if (match.isEmpty() && entry.compare(filePart, Qt::CaseInsensitive) == 0) {
            match = entry;
        }
    }
    FileNameLookup lookup;
    if (match.isEmpty()) {
        return lookup;
    }
    lookup.outcome = FileNameLookup::Outcome::Found;
    lookup.entryName = match;
    lookup.path = folderPart + match;
    return lookup;
}
