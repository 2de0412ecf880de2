/*
 * Holds what is added to a converted level, namely the range's offset and the loss stack's total
 * in dB, and tells listeners through changed() when either moves. Offsets and the loss file's path
 * go to the settings store as they are set, while the unit, the reference and the offset switch
 * live in memory only. LoadOffsets and LoadLosses fill the rest from the store, and readings
 * tallied against the limits pass through the same sums as the levels presented.
 */
#include "measure/LevelPresentation.h"

#include "calibration/LossStackFile.h"
#include "state/SettingKeys.h"

#include <QFileInfo>

#include <cmath>

LevelPresentation::LevelPresentation(SettingsStore& store, QObject* parent)
    : QObject(parent), store_(store), limits_(store) {}

void LevelPresentation::LoadOffsets() {
    for (int range = 1; range <= static_cast<int>(offsets_.size()); ++range) {
        // Ranges count from 1 and the array from 0, so range 4 lands in element 3.
        offsets_.at(static_cast<size_t>(range - 1)) =
            OffsetFromText(store_.ReadSetting(SettingKeys::OffsetKey(range), QStringLiteral("0")))
                .value_or(0.0);
    }
    limits_.Load();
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
    // Ten significant digits are stored, so 30.123456789012 is used in full now but comes back as
    // 30.12345679 after the next load.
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

QString LevelPresentation::LoadLosses() {
    const QString stored = store_.ReadSetting(SettingKeys::LossStackFile, QString());
    const QString path = stored.isEmpty() ? DefaultLossStackPath() : stored;
    lossesPath_ = path;
    losses_ = LossStack();
    // LossDb compares only the frequency, so a total kept from the former stack would be returned
    // for the new one unless it is dropped here.
    lossAt_.reset();
    QString error;
    // A path from the store is read without asking whether the file exists, so a failure there is
    // reported; the default path is tried only when its file is present.
    if (!stored.isEmpty() || QFileInfo::exists(path)) {
        const LossStackRead read = ReadLossStack(path);
        if (read.Ok()) {
            losses_ = read.stack;
        } else {
            error = LossStackReadFailure(path, read.error);
        }
    }
    emit changed();
    return error;
}

QString LevelPresentation::OpenLosses(const QString& path) {
    const LossStackRead read = ReadLossStack(path);
    if (!read.Ok()) {
        return LossStackReadFailure(path, read.error);
    }
    SetLosses(read.stack, path);
    return QString();
}

void LevelPresentation::SetLosses(const LossStack& stack, const QString& path) {
    losses_ = stack;
    lossesPath_ = path;
    lossAt_.reset();
    store_.WriteSetting(SettingKeys::LossStackFile, path);
    emit changed();
}

double LevelPresentation::LossDb(double frequencyHz) const {
    if (losses_.components.empty()) {
        return 0.0;
    }
    // The comparison is exact on purpose of reuse: the slightest change of frequency works the
    // total out again.
    if (!lossAt_ || lossAt_->first != frequencyHz) {
        lossAt_ = std::make_pair(frequencyHz, TotalLoss(losses_, frequencyHz).lossDb);
    }
    return lossAt_->second;
}

QString LevelPresentation::LossesText(double frequencyHz) const {
    return losses_.components.empty() ? QString() : DescribeLosses(losses_, frequencyHz);
}

void LevelPresentation::TallyLimits(ReadingFeed& feed) {
    // Each reading is judged with the offset and losses in force when it arrives. A second call
    // with the same feed would record its readings twice.
    connect(&feed, &ReadingFeed::readingTaken, this,
            [this](const Reading& reading) { limits_.Record(MeasuredDbm(reading)); });
}
