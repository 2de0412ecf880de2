/*
 * Settles a path in three steps, the dialog, the default suffix and the question about
 * overwriting, and returns it without creating the file.
 */
#include "ui/BenchFileChoice.h"

#include <QDir>
#include <QFileInfo>

std::optional<QString> AskFileToWrite(Prompts& prompts, const QString& filterList,
                                      const QString& suffix, const QString& initialFolder) {
    const std::optional<QString> chosen = prompts.AskSaveFile(
        {initialFolder.isEmpty() ? QDir::currentPath() : initialFolder, filterList, 1});
    if (!chosen || chosen->isEmpty()) {
        return std::nullopt;
    }
    QString path = *chosen;
    // An existing file without a suffix keeps its name. A new "run1" with suffix "csv" becomes
    // "run1.csv", and the check below then covers that final name.
    if (QFileInfo(path).suffix().isEmpty() && !QFileInfo::exists(path)) {
        path += QLatin1Char('.') + suffix;
    }
    if (QFileInfo::exists(path) &&
        prompts.ShowMessage(QStringLiteral("%1 already exists.\nDo you wish to replace it?")
                                .arg(QDir::toNativeSeparators(path)),
                            PromptButtons::YesNo, PromptIcon::Question) != PromptAnswer::Yes) {
        return std::nullopt;
    }
    return path;
}
