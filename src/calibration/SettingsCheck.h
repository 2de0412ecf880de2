#pragma once

#include "state/SettingsStore.h"

#include <QList>
#include <QString>

#include <optional>

// A stored configuration text that cannot be used, and what is used in its place.
struct UnusableSetting {
    QString key;
    QString text;
    QString used;
};

// A quick calibration count as stored: a number (SettingConversions.h) that the ADC can give,
// 0 to CountMax. Empty for anything else.
std::optional<float> StoredCount(const QString& text);
// The quick calibration count stored under `key`, or the key's default when there is none or the
// stored text is no count.
float ReadStoredCount(SettingsStore& store, const QString& key);

// The configuration keys read at start whose stored text cannot be used, in this order: the
// eight quick calibration counts, "FullCalibration", the four offsets, the averaging count and
// the conversion time, "FrequencyHz", "BenchOpen", "BenchGeometry". An absent key is no fault: it
// reads as its default. "LastOpened" and "FrequencyCalibration" are file names; loading the file
// judges them.
QList<UnusableSetting> UnusableSettings(SettingsStore& store);

// One message that names every such key with its text (long texts shortened) and what is used
// instead, and says where the file is. Nothing rewrites those texts: they stay in the file until
// the user corrects them there or sets the value again in the program.
QString UnusableSettingsText(const QList<UnusableSetting>& unusable, const QString& filePath);
