#include "calibration/LastOpenedPath.h"

#include "calibration/CalFileName.h"
#include "calibration/CalFolder.h"
#include "state/SettingKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Copies `from` to `to`, creating the data folder first; QFile::copy writes a temporary file
// that replaces nothing until it is complete. Empty, or why it failed.
QString CopyInto(const QString& from, const QString& to) {
    const QString folder = QFileInfo(to).absolutePath();
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("the folder %1 could not be created").arg(folder);
    }
    QFile original(from);
    if (!original.copy(to)) {
        return original.errorString();
    }
    return QString();
}

} // namespace

void MakeLastOpenedAbsolute(SettingsStore& store, Prompts& prompts) {
    const QString stored = store.ReadSetting(SettingKeys::LastOpened, DefaultCalFileName);
    if (stored.isEmpty() || QFileInfo(stored).isAbsolute()) {
        return;
    }
    const QString old = QDir::current().absoluteFilePath(stored);
    if (!IsDefaultCalName(stored)) {
        store.WriteSetting(SettingKeys::LastOpened, old);
        return;
    }
    const QString target = DefaultCalPath();
    if (QFileInfo::exists(target) || !QFileInfo(old).isFile()) {
        store.WriteSetting(SettingKeys::LastOpened, target);
        return;
    }
    const QString failure = CopyInto(old, target);
    if (failure.isEmpty()) {
        prompts.Inform(QStringLiteral("The calibration file %1 was copied to %2, where Wattline "
                                      "keeps Default.cal from now on; %1 itself is left as it is.")
                           .arg(old, target));
        store.WriteSetting(SettingKeys::LastOpened, target);
        return;
    }
    prompts.Inform(QStringLiteral("The calibration file %1 could not be copied to %2 (%3); "
                                  "Wattline uses it where it is.")
                       .arg(old, target, failure));
    store.WriteSetting(SettingKeys::LastOpened, old);
}
