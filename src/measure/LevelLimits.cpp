#include "measure/LevelLimits.h"

#include "state/SettingKeys.h"

#include <cmath>

LevelLimits::LevelLimits(SettingsStore& store, QObject* parent) : QObject(parent), store_(store) {}

void LevelLimits::Load() {
    check_.enabled = store_.ReadSetting(SettingKeys::LimitState, QString()) == QStringLiteral("1");
    check_.upperDbm = LevelFromText(store_.ReadSetting(SettingKeys::LimitUpperDbm, QString()));
    check_.lowerDbm = LevelFromText(store_.ReadSetting(SettingKeys::LimitLowerDbm, QString()));
    emit changed();
}

std::optional<double> LevelLimits::LevelFromText(const QString& text) {
    bool ok = false;
    const double level = text.toDouble(&ok);
    if (!ok || !std::isfinite(level) || std::fabs(level) > MaxLevelDbm) {
        return std::nullopt;
    }
    return level;
}

void LevelLimits::SetEnabled(bool on) {
    store_.WriteSetting(SettingKeys::LimitState, on ? QStringLiteral("1") : QStringLiteral("0"));
    if (on == check_.enabled) {
        return;
    }
    check_.enabled = on;
    last_ = LimitVerdict::None;
    failing_ = false;
    emit changed();
}

bool LevelLimits::SetUpperDbm(std::optional<double> levelDbm) {
    if (levelDbm && (!std::isfinite(*levelDbm) || std::fabs(*levelDbm) > MaxLevelDbm)) {
        return false;
    }
    check_.upperDbm = levelDbm;
    StoreLevel(SettingKeys::LimitUpperDbm, levelDbm);
    return true;
}

bool LevelLimits::SetLowerDbm(std::optional<double> levelDbm) {
    if (levelDbm && (!std::isfinite(*levelDbm) || std::fabs(*levelDbm) > MaxLevelDbm)) {
        return false;
    }
    check_.lowerDbm = levelDbm;
    StoreLevel(SettingKeys::LimitLowerDbm, levelDbm);
    return true;
}

void LevelLimits::StoreLevel(const QString& key, std::optional<double> levelDbm) {
    store_.WriteSetting(key, levelDbm ? QString::number(*levelDbm, 'g', 10) : QString());
    emit changed();
}

LimitVerdict LevelLimits::Record(std::optional<double> levelDbm) {
    const LimitVerdict verdict = check_.Judge(levelDbm);
    last_ = verdict;
    if (verdict == LimitVerdict::None) {
        return verdict;
    }
    const bool failing = IsFailure(verdict);
    if (failing) {
        ++failures_;
    }
    const bool began = failing && !failing_;
    failing_ = failing;
    if (began) {
        emit failureBegan();
    }
    return verdict;
}

void LevelLimits::ClearCount() {
    failures_ = 0;
    emit changed();
}
