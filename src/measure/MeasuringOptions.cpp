/*
 * Keeps the loop's settings within their bounds and in step with the settings store. Texts are
 * checked by the static FromText functions, which Load uses to replace whatever they reject by a
 * default. Setters for counts and times clamp, those for return losses refuse, and they write and
 * emit changed() only when the value really differs.
 */
#include "measure/MeasuringOptions.h"

#include "state/SettingKeys.h"

#include <algorithm>
#include <optional>

namespace {
// Blanks around the number are allowed, but empty text, "12.5" or a number too large for int fails
// in toInt and gives no value.
std::optional<int> WholeNumberWithin(const QString& text, int lowest, int highest) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}
} // namespace

std::optional<int> MeasuringOptions::AverageCountFromText(const QString& text) {
    return WholeNumberWithin(text, 1, MaxAverageCount);
}

std::optional<std::chrono::microseconds>
MeasuringOptions::ConversionTimeFromText(const QString& text) {
    const std::optional<int> value =
        WholeNumberWithin(text, static_cast<int>(MinConversionTime.count()),
                          static_cast<int>(MaxConversionTime.count()));
    if (!value) {
        return std::nullopt;
    }
    return std::chrono::microseconds(*value);
}

// The outer optional says whether the text is valid, the inner one whether a value was entered:
// blank text gives a valid "none", "20" gives 20.0, and "abc" or "0.05" gives an empty outer
// optional.
std::optional<std::optional<double>> MeasuringOptions::ReturnLossFromText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::optional<double>();
    }
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // Stated as "not within" so that NaN, for which both comparisons are false, is refused too.
    if (!ok || !(value >= MinReturnLossDb && value <= MaxReturnLossDb)) {
        return std::nullopt;
    }
    return std::optional<double>(value);
}

MeasuringOptions::MeasuringOptions(SettingsStore& store) : store_(store) {}

// Assigns the members directly instead of using the setters, so nothing is written back to the
// store and listeners hear one changed() for all the values.
void MeasuringOptions::Load() {
    averageCount_ =
        AverageCountFromText(store_.ReadSetting(SettingKeys::AverageCount, QString())).value_or(1);
    conversionTime_ =
        ConversionTimeFromText(store_.ReadSetting(SettingKeys::ConversionTimeUs, QString()))
            .value_or(DefaultConversionTime);
    sourceReturnLossDb_ =
        ReturnLossFromText(store_.ReadSetting(SettingKeys::SourceReturnLossDb, QString()))
            .value_or(std::nullopt);
    sensorReturnLossDb_ =
        ReturnLossFromText(store_.ReadSetting(SettingKeys::SensorReturnLossDb, QString()))
            .value_or(std::nullopt);
    emit changed();
}

void MeasuringOptions::SetSpeed(MeasuringSpeed speed) {
    if (speed != speed_) {
        speed_ = speed;
        emit changed();
    }
}

void MeasuringOptions::SetAverageCount(int count) {
    // Clamping before comparing means that asking for 5000 while the count is already 1024 neither
    // writes nor emits.
    count = std::clamp(count, 1, MaxAverageCount);
    if (count != averageCount_) {
        averageCount_ = count;
        store_.WriteSetting(SettingKeys::AverageCount, QString::number(count));
        emit changed();
    }
}

void MeasuringOptions::SetBatchesInFlight(int batches) {
    batches = std::clamp(batches, 1, MaxBatchesInFlight);
    if (batches != batchesInFlight_) {
        batchesInFlight_ = batches;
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

// Shared by source and sensor: `kept` is the member to change and `key` its place in the store, so
// the two must belong together.
bool MeasuringOptions::SetReturnLoss(std::optional<double>& kept, const QString& key,
                                     std::optional<double> returnLossDb) {
    if (returnLossDb && !(*returnLossDb >= MinReturnLossDb && *returnLossDb <= MaxReturnLossDb)) {
        return false;
    }
    // Two empty optionals compare equal and an empty one differs from any number, so entering and
    // clearing a value both count as changes.
    if (returnLossDb != kept) {
        kept = returnLossDb;
        // None is stored as empty text, which ReturnLossFromText reads back as none.
        store_.WriteSetting(key,
                            returnLossDb ? QString::number(*returnLossDb, 'g', 10) : QString());
        emit changed();
    }
    return true;
}

bool MeasuringOptions::SetSourceReturnLossDb(std::optional<double> returnLossDb) {
    return SetReturnLoss(sourceReturnLossDb_, SettingKeys::SourceReturnLossDb, returnLossDb);
}

bool MeasuringOptions::SetSensorReturnLossDb(std::optional<double> returnLossDb) {
    return SetReturnLoss(sensorReturnLossDb_, SettingKeys::SensorReturnLossDb, returnLossDb);
}
