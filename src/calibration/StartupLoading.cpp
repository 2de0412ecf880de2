#include "calibration/StartupLoading.h"

#include "calibration/CalFile.h"
#include "calibration/CalFolder.h"
#include "calibration/CalLoadFailure.h"
#include "calibration/DamagedCopy.h"
#include "calibration/DefaultCal.h"
#include "calibration/LastOpenedPath.h"
#include "calibration/SettingsCheck.h"
#include "measure/RangeSelection.h"
#include "state/SettingConversions.h"
#include "state/SettingKeys.h"

#include <QFileInfo>

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString FullCalibrationAdvice =
    QStringLiteral("You will need to perform a full calibration of the meter.");

int ReadCheckState(SettingsStore& store) {
    return TextToCheckState(store.ReadSetting(SettingKeys::FullCalibration, 0)).value_or(0);
}

QString NotFoundOrError(const CalLoadResult& load, const QString& name) {
    const QString path = QFileInfo(name).absoluteFilePath();
    return load.outcome == CalReadOutcome::CannotOpen
               ? QStringLiteral("The calibration file ") + path + QStringLiteral(" was not found")
               : QStringLiteral("Error reading the calibration file ") + path;
}

// The program still measures when no file can be used: the default table from memory.
void UseBuiltInTable(SharedState& state, MainView& view, Prompts& prompts, const QString& failure) {
    state.CalFileName = DefaultCalPath();
    const CalNames names = DefaultCalNames();
    for (int n = 1; n <= CalColumnCount; ++n) {
        view.SetRangeCaption(n, names.at(static_cast<size_t>(n - 1)));
    }
    for (int k = 0; k < CalRowCount; ++k) {
        state.CalTable.at(static_cast<size_t>(k)) = DefaultCalCount(k);
    }
    view.SetFileLabel(BuiltInCalLabel());
    prompts.Inform(failure + CrLf +
                   QStringLiteral("Wattline uses its built-in default calibration for this run "
                                  "(\"Range 1\" to \"Range 4\", 200 counts at -80 dBm rising 40 "
                                  "counts per dB); it is not saved to a file."));
}

} // namespace

QString BuiltInCalLabel() {
    return QStringLiteral("Built-in default calibration (Default.cal not usable)");
}

StartupLoad LoadSettings(SharedState& state, SettingsStore& store, MainView& view,
                         Prompts& prompts) {
    state.AppName = SharedState::ProgramName();
    store.WriteSetting(SettingKeys::Active, QStringLiteral("N"));
    state.MeterDescription = QStringLiteral("DLP2232M A");

    for (int n = 1; n <= SharedState::RangeCount; ++n) {
        state.ZeroCounts.at(static_cast<size_t>(n)) =
            ReadStoredCount(store, SettingKeys::ZeroKey(n));
    }
    for (int n = 1; n <= SharedState::RangeCount; ++n) {
        state.Minus40Counts.at(static_cast<size_t>(n)) =
            ReadStoredCount(store, SettingKeys::Minus40Key(n));
    }
    ApplyQuickRange(2, state, view);
    view.SetFullCalibrationState(ReadCheckState(store));
    // The same rules decide what the offsets and the bench window use when they are read.
    if (const QList<UnusableSetting> unusable = UnusableSettings(store); !unusable.isEmpty()) {
        prompts.Inform(UnusableSettingsText(unusable, store.FilePath()));
    }

    MakeLastOpenedAbsolute(store, prompts);
    // Each fall-back is taken once: pointing "LastOpened" at "Default.cal", and rewriting
    // "Default.cal". A failure after both has no further step that could help.
    StartupLoad result;
    bool reverted = false;
    bool created = false;
    for (;;) {
        ++result.attempts;
        const CalLoadResult load = LoadCalColumn(2, state, store, view);
        if (load.outcome == CalReadOutcome::Loaded) {
            view.SetFileLabel(state.CalFileName);
            return result;
        }
        const bool isDefault = IsDefaultCalPath(state.CalFileName);
        if (!isDefault && !reverted) {
            reverted = true;
            prompts.Inform(NotFoundOrError(load, state.CalFileName) +
                           QStringLiteral(" - reverting to Default.cal") +
                           QStringLiteral(" (%1)").arg(DefaultCalPath()));
            state.CalFileName = DefaultCalPath();
            store.WriteSetting(SettingKeys::LastOpened, state.CalFileName);
            continue;
        }
        if (isDefault && !created) {
            created = true;
            QString kept;
            if (load.outcome == CalReadOutcome::ReadFailed) {
                QString reason;
                const auto copy =
                    KeepDamagedCopy(state.CalFileName, QDateTime::currentDateTime(), reason);
                if (!copy) {
                    UseBuiltInTable(state, view, prompts,
                                    CalLoadFailureText(state.CalFileName, load) +
                                        QStringLiteral(" No copy of it could be kept (%1), so it "
                                                       "is left as it is.")
                                            .arg(reason));
                    result.builtInTable = true;
                    return result;
                }
                kept = QStringLiteral("The unreadable file is kept as ") + *copy + CrLf;
            }
            prompts.Inform(NotFoundOrError(load, state.CalFileName) +
                           QStringLiteral(" - creating a Default.cal") + CrLf + kept +
                           FullCalibrationAdvice);
            const CalWriteResult written = CreateDefaultCal(state, store, view);
            if (written.ok) {
                continue;
            }
            UseBuiltInTable(state, view, prompts,
                            QStringLiteral("The default calibration file %1 could not be "
                                           "written (%2).")
                                .arg(DefaultCalPath(), written.description));
        } else {
            UseBuiltInTable(state, view, prompts, CalLoadFailureText(state.CalFileName, load));
        }
        result.builtInTable = true;
        return result;
    }
}
