#include "measure/LevelConversion.h"

#include "measure/LevelText.h"
#include "state/SettingConversions.h"
#include "state/SettingKeys.h"

#include <cmath>

std::optional<float> TableRuleLevel(float count, const CalColumn& table) {
    if (count == 0.0f) {
        return std::nullopt;
    }
    constexpr int last = SharedState::CalTableSize - 1;
    int i = 1;
    while (i <= last) {
        if (count == table[static_cast<size_t>(i)]) {
            return static_cast<float>(i - 80);
        }
        if (count < table[static_cast<size_t>(i)]) {
            break;
        }
        ++i;
    }
    if (i > last) {
        i = last;
    }
    const float span = table[static_cast<size_t>(i)] - table[static_cast<size_t>(i - 1)];
    const float offset = count - table[static_cast<size_t>(i - 1)];
    if (span == 0.0f) {
        return std::nullopt;
    }
    return static_cast<float>(static_cast<double>(offset) / static_cast<double>(span) + (i - 81));
}

std::optional<float> QuickRuleLevel(float count, float activeZero, float countsPerDb) {
    if (countsPerDb == 0.0f) {
        return std::nullopt;
    }
    const float difference = std::fabs(activeZero - count);
    const auto magnitude =
        static_cast<float>(static_cast<double>(difference) / static_cast<double>(countsPerDb));
    return count < activeZero ? -magnitude : magnitude;
}

QString FormatLevel(float level) {
    return FormatDecibels(static_cast<double>(level), 1) + QStringLiteral("dBm");
}

std::optional<float> LevelByRule(const SharedState& state, int fullCalibrationState, float count) {
    return fullCalibrationState == 1 ? TableRuleLevel(count, state.CalTable)
                                     : QuickRuleLevel(count, state.ActiveZero, state.CountsPerDb);
}

Correction ShowLevel(const SharedState& state, MainView& view, SettingsStore& store, float count) {
    const Correction correction = Correct(state, view.FullCalibrationState(), count);
    if (correction.levelDbm) {
        view.SetLevelText(FormatLevel(*correction.levelDbm));
        store.WriteSetting(SettingKeys::Reading, SingleToText(*correction.levelDbm));
    }
    return correction;
}
