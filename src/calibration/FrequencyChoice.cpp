#include "calibration/FrequencyChoice.h"

#include "calibration/FrequencyText.h"
#include "calibration/GridFile.h"
#include "ports/LogCategories.h"
#include "state/SettingKeys.h"

#include <QFileInfo>

FrequencyChoice::FrequencyChoice(SharedState& state, SettingsStore& store)
    : state_(state), store_(store) {}

void FrequencyChoice::LoadFrequency() {
    const double hz = ParseFrequency(store_.ReadSetting(SettingKeys::FrequencyHz, QString()))
                          .value_or(Frequency::DefaultHz);
    if (hz != state_.FrequencyHz) {
        state_.FrequencyHz = hz;
        emit frequencyChanged(hz);
    }
}

void FrequencyChoice::LoadCalibration(Prompts& prompts) {
    const std::optional<QString> stored = store_.StoredText(SettingKeys::FrequencyCalibration);
    const QString path = stored ? *stored : defaultGrid_;
    if (path.isEmpty()) {
        UseRangeTables(false);
        return;
    }
    const QString error = OpenGrid(path, false);
    if (!error.isEmpty()) {
        UseRangeTables(false);
        prompts.Inform(QStringLiteral("The frequency calibration could not be loaded: %1\r\n"
                                      "The range calibration tables are used instead.")
                           .arg(error));
    }
}

bool FrequencyChoice::SetFrequencyHz(double hz) {
    if (!IsUsableFrequency(hz)) {
        return false;
    }
    store_.WriteSetting(SettingKeys::FrequencyHz, FrequencyToText(hz));
    if (hz != state_.FrequencyHz) {
        state_.FrequencyHz = hz;
        emit frequencyChanged(hz);
    }
    return true;
}

QString FrequencyChoice::OpenGrid(const QString& path, bool remember) {
    GridRead read = ReadGridFile(path);
    qCDebug(lcCalibration) << "frequency calibration" << path << ":"
                           << (read.grid ? QStringLiteral("loaded") : read.error);
    if (!read.grid) {
        return read.error;
    }
    state_.Grid = std::make_shared<const FrequencyGrid>(std::move(*read.grid));
    state_.GridFileName = path;
    if (remember) {
        store_.WriteSetting(SettingKeys::FrequencyCalibration, path);
    }
    emit calibrationChanged();
    return QString();
}

void FrequencyChoice::UseRangeTables(bool remember) {
    const bool changed = state_.Grid != nullptr;
    state_.Grid.reset();
    state_.GridFileName.clear();
    if (remember) {
        store_.WriteSetting(SettingKeys::FrequencyCalibration, QString());
    }
    if (changed) {
        emit calibrationChanged();
    }
}

QString FrequencyChoice::Description() const {
    if (!state_.Grid) {
        return QStringLiteral("Range tables");
    }
    const QString name = QFileInfo(state_.GridFileName).fileName();
    // A resource: the simulated meter's calibration, carried in the program.
    return state_.GridFileName.startsWith(QLatin1Char(':')) ? name + QStringLiteral(" (built in)")
                                                            : name;
}
