#include "calibration/SettingsCheck.h"

#include "calibration/FrequencyText.h"
#include "measure/LevelPresentation.h"
#include "measure/MeasuringOptions.h"
#include "meter/Mpsse.h"
#include "state/SettingConversions.h"
#include "state/SettingKeys.h"
#include "state/SharedState.h"
#include "state/ShownText.h"

#include <QStringList>

namespace {

// What QWidget::saveGeometry writes begins with this marker, big-endian.
constexpr quint32 GeometryMarker = 0x01D9D0CB;

bool IsGeometry(const QString& text) {
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < 4) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(decoded.decoded.constData());
    const quint32 marker = quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 |
                           quint32(bytes[2]) << 8 | quint32(bytes[3]);
    return marker == GeometryMarker;
}

bool IsYesOrNo(const QString& text) {
    return text == QStringLiteral("Y") || text == QStringLiteral("N");
}

} // namespace

std::optional<float> StoredCount(const QString& text) {
    const std::optional<float> count = TextToSingle(text);
    if (!count || *count < 0.0f || *count > static_cast<float>(Mpsse::CountMax)) {
        return std::nullopt;
    }
    return count;
}

float ReadStoredCount(SettingsStore& store, const QString& key) {
    const QString defaultText = SettingKeys::DefaultFor(key);
    return StoredCount(store.ReadSetting(key, defaultText))
        .value_or(TextToSingle(defaultText).value_or(0.0f));
}

QList<UnusableSetting> UnusableSettings(SettingsStore& store) {
    QList<UnusableSetting> unusable;
    const auto check = [&](const QString& key, auto isUsable, const QString& used) {
        const std::optional<QString> text = store.StoredText(key);
        if (text && !isUsable(*text)) {
            unusable.append({key, *text, used});
        }
    };
    const auto isCount = [](const QString& text) { return StoredCount(text).has_value(); };
    for (int n = 1; n <= SharedState::RangeCount; ++n) {
        check(SettingKeys::ZeroKey(n), isCount, SettingKeys::DefaultFor(SettingKeys::ZeroKey(n)));
    }
    for (int n = 1; n <= SharedState::RangeCount; ++n) {
        check(SettingKeys::Minus40Key(n), isCount,
              SettingKeys::DefaultFor(SettingKeys::Minus40Key(n)));
    }
    check(
        SettingKeys::FullCalibration,
        [](const QString& text) { return TextToCheckState(text).has_value(); },
        SettingKeys::DefaultFor(SettingKeys::FullCalibration));
    for (int n = 1; n <= SharedState::RangeCount; ++n) {
        check(
            SettingKeys::OffsetKey(n),
            [](const QString& text) { return LevelPresentation::OffsetFromText(text).has_value(); },
            QStringLiteral("0"));
    }
    check(
        SettingKeys::AverageCount,
        [](const QString& text) {
            return MeasuringOptions::AverageCountFromText(text).has_value();
        },
        QStringLiteral("1"));
    check(
        SettingKeys::ConversionTimeUs,
        [](const QString& text) {
            return MeasuringOptions::ConversionTimeFromText(text).has_value();
        },
        QString::number(MeasuringOptions::DefaultConversionTime.count()));
    check(
        SettingKeys::FrequencyHz,
        [](const QString& text) { return ParseFrequency(text).has_value(); },
        FrequencyToText(Frequency::DefaultHz));
    for (const QString& key : {SettingKeys::SourceReturnLossDb, SettingKeys::SensorReturnLossDb}) {
        check(
            key,
            [](const QString& text) {
                return MeasuringOptions::ReturnLossFromText(text).has_value();
            },
            QStringLiteral("none (no mismatch term)"));
    }
    check(SettingKeys::BenchOpen, IsYesOrNo, QStringLiteral("N"));
    check(SettingKeys::BenchGeometry, IsGeometry,
          QStringLiteral("the bench window's default size and place"));
    return unusable;
}

QString UnusableSettingsText(const QList<UnusableSetting>& unusable, const QString& filePath) {
    QStringList lines{
        QStringLiteral("These stored settings are not valid; their defaults are used instead:")};
    for (const UnusableSetting& u : unusable) {
        lines << QStringLiteral("%1 holds \"%2\" - using %3").arg(u.key, ShownText(u.text), u.used);
    }
    lines << QStringLiteral("They stay as they are in %1 until you correct them there or set "
                            "them again in Wattline.")
                 .arg(filePath);
    return lines.join(QStringLiteral("\r\n"));
}
