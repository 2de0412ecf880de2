#include "measure/MeasuringOptions.h"

#include "state/SettingKeys.h"

#include <algorithm>
#include <optional>

namespace {
// The stored whole number when it is one and within the bounds.
std::optional<int> StoredInteger(SettingsStore& store, const QString& key, int lowest,
                                 int highest) {
    bool ok = false;
    const int value = store.ReadSetting(key, QString()).trimmed().toInt(&ok);
    if (!ok || value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}
} // namespace

MeasuringOptions::MeasuringOptions(SettingsStore& store) : store_(store) {}

void MeasuringOptions::Load() {
    averageCount_ =
        StoredInteger(store_, SettingKeys::AverageCount, 1, MaxAverageCount).value_or(1);
    conversionTime_ =
        std::chrono::microseconds(StoredInteger(store_, SettingKeys::ConversionTimeUs,
                                                static_cast<int>(MinConversionTime.count()),
                                                static_cast<int>(MaxConversionTime.count()))
                                      .value_or(static_cast<int>(DefaultConversionTime.count())));
    emit changed();
}

void MeasuringOptions::SetSpeed(MeasuringSpeed speed) {
    if (speed != speed_) {
        speed_ = speed;
        emit changed();
    }
}

void MeasuringOptions::SetAverageCount(int count) {
    count = std::clamp(count, 1, MaxAverageCount);
    if (count != averageCount_) {
        averageCount_ = count;
        store_.WriteSetting(SettingKeys::AverageCount, QString::number(count));
        emit changed();
    }
}

void MeasuringOptions::SetConversionTime(std::chrono::microseconds time) {
    time = std::clamp(time, MinConversionTime, MaxConversionTime);
    if (time != conversionTime_) {
        conversionTime_ = time;
        store_.WriteSetting(SettingKeys::ConversionTimeUs, QString::number(time.count()));
        emit changed();
    }
}
