#include "measure/LevelPresentation.h"

#include "state/SettingKeys.h"

#include <cmath>

LevelPresentation::LevelPresentation(SettingsStore& store, QObject* parent)
    : QObject(parent), store_(store) {}

void LevelPresentation::LoadOffsets() {
    for (int range = 1; range <= static_cast<int>(offsets_.size()); ++range) {
        offsets_.at(static_cast<size_t>(range - 1)) =
            OffsetFromText(store_.ReadSetting(SettingKeys::OffsetKey(range), QStringLiteral("0")))
                .value_or(0.0);
    }
    emit changed();
}

std::optional<double> LevelPresentation::OffsetFromText(const QString& text) {
    bool ok = false;
    const double offset = text.toDouble(&ok);
    if (!ok || !std::isfinite(offset) || std::fabs(offset) > MaxOffsetDb) {
        return std::nullopt;
    }
    return offset;
}

void LevelPresentation::SetUnit(PowerUnit unit) {
    if (unit != unit_) {
        unit_ = unit;
        emit changed();
    }
}

void LevelPresentation::SetOffsetEnabled(bool on) {
    if (on != offsetEnabled_) {
        offsetEnabled_ = on;
        emit changed();
    }
}

double LevelPresentation::OffsetDb(int range) const {
    if (range < 1 || range > static_cast<int>(offsets_.size())) {
        return 0.0;
    }
    return offsets_.at(static_cast<size_t>(range - 1));
}

bool LevelPresentation::SetOffsetDb(int range, double offsetDb) {
    if (range < 1 || range > static_cast<int>(offsets_.size()) || !std::isfinite(offsetDb) ||
        std::fabs(offsetDb) > MaxOffsetDb) {
        return false;
    }
    offsets_.at(static_cast<size_t>(range - 1)) = offsetDb;
    store_.WriteSetting(SettingKeys::OffsetKey(range), QString::number(offsetDb, 'g', 10));
    emit changed();
    return true;
}

void LevelPresentation::SetReferenceDbm(std::optional<double> referenceDbm) {
    reference_ = referenceDbm;
    emit changed();
}

std::optional<double> LevelPresentation::Relative(double offsetLevelDbm) const {
    if (!reference_) {
        return std::nullopt;
    }
    return RelativeDb(offsetLevelDbm, *reference_);
}
