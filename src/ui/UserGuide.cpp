#include "ui/UserGuide.h"

#include "ports/Prompts.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace {

const QString GuideName = QStringLiteral("README.md");

bool SameFolder(const QString& one, const QString& other) {
    const QString canonical = QFileInfo(one).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(other).canonicalFilePath();
}

QString InFolder(const QString& folder, const QString& relative) {
    return QDir::cleanPath(QDir(folder).filePath(relative + QLatin1Char('/') + GuideName));
}

} // namespace

UserGuidePlaces ThisProgramsGuidePlaces() {
    return {QCoreApplication::applicationDirPath(),
            QStringLiteral(WATTLINE_GUIDE_FROM_PROGRAM),
            QStringLiteral(WATTLINE_GUIDE_IN_DATA_FOLDER),
            QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation),
            QStringLiteral(WATTLINE_BUILD_FOLDER),
            QStringLiteral(WATTLINE_SOURCE_FOLDER)};
}

QStringList UserGuideCandidates(const UserGuidePlaces& places) {
    QStringList candidates;
    // A program in its build tree shows the guide of its own sources, not an installed one.
    if (!places.sourceFolder.isEmpty() && SameFolder(places.programFolder, places.buildFolder)) {
        candidates << InFolder(places.sourceFolder, QStringLiteral("."));
    }
    candidates << InFolder(places.programFolder, places.guideFromProgram);
    for (const QString& folder : places.dataFolders) {
        candidates << InFolder(folder, places.guideInDataFolder);
    }
    candidates.removeDuplicates();
    return candidates;
}

QString FindUserGuide(const QStringList& candidates) {
    for (const QString& candidate : candidates) {
        const QFileInfo file(candidate);
        if (file.isFile() && file.isReadable()) {
            return candidate;
        }
    }
    return {};
}

void OpenUserGuide(const UserGuidePlaces& places, Prompts& prompts) {
    const QStringList candidates = UserGuideCandidates(places);
    const QString guide = FindUserGuide(candidates);
    if (guide.isEmpty()) {
        prompts.ShowMessage(QStringLiteral("The user guide was not found. Wattline looked for "
                                           "it here:\n") +
                                candidates.join(QLatin1Char('\n')),
                            PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(guide))) {
        prompts.ShowMessage(QStringLiteral("The user guide %1 could not be opened: the desktop "
                                           "started no program to show it.")
                                .arg(guide),
                            PromptButtons::Ok, PromptIcon::Warning);
    }
}
