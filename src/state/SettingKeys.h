#pragma once

#include <QString>

#include <array>

// The catalogue of every key the program keeps in its settings store.
namespace SettingKeys {

inline const QString ZerodBmRange1 = QStringLiteral("ZerodBmRange1");
inline const QString ZerodBmRange2 = QStringLiteral("ZerodBmRange2");
inline const QString ZerodBmRange3 = QStringLiteral("ZerodBmRange3");
inline const QString ZerodBmRange4 = QStringLiteral("ZerodBmRange4");
inline const QString Minus40dBmRange1 = QStringLiteral("Minus40dBmRange1");
inline const QString Minus40dBmRange2 = QStringLiteral("Minus40dBmRange2");
inline const QString Minus40dBmRange3 = QStringLiteral("Minus40dBmRange3");
inline const QString Minus40dBmRange4 = QStringLiteral("Minus40dBmRange4");
inline const QString FullCalibration = QStringLiteral("FullCalibration");
inline const QString LastOpened = QStringLiteral("LastOpened");
inline const QString Active = QStringLiteral("Active");
inline const QString Reading = QStringLiteral("Reading");

struct KeyInfo {
    const QString& key;
    // Empty for the status keys, which the program never reads back.
    QString defaultText;
    // Status keys change on every reading; they reach the disk lazily.
    bool isStatus;
};

inline const std::array<KeyInfo, 12> Catalogue{{
    // The starter quick points lie on the starter Default.cal's line (200 counts at -80 dBm, 40
    // counts per dB), so both calibrations read an uncalibrated meter alike.
    {ZerodBmRange1, QStringLiteral("3400"), false},
    {ZerodBmRange2, QStringLiteral("3400"), false},
    {ZerodBmRange3, QStringLiteral("3400"), false},
    {ZerodBmRange4, QStringLiteral("3400"), false},
    {Minus40dBmRange1, QStringLiteral("1800"), false},
    {Minus40dBmRange2, QStringLiteral("1800"), false},
    {Minus40dBmRange3, QStringLiteral("1800"), false},
    {Minus40dBmRange4, QStringLiteral("1800"), false},
    {FullCalibration, QStringLiteral("0"), false},
    {LastOpened, QStringLiteral("Default.cal"), false},
    {Active, QString(), true},
    {Reading, QString(), true},
}};

// Keys of the later features, kept apart from the twelve above. Each range's offset in dB (an
// attenuator or coupler in front of the sensor), as text with "." as decimal point.
QString OffsetKey(int range);
// Whether the bench window was open when the program last closed ("Y" or "N"), and its size and
// position as Qt saves a window's geometry, in base64.
inline const QString BenchOpen = QStringLiteral("BenchOpen");
// With several meter modules, the one the main window worked on last: its serial number (with
// its location where two share one), as the modules are named.
inline const QString WindowMeter = QStringLiteral("WindowMeter");
inline const QString BenchGeometry = QStringLiteral("BenchGeometry");
// The measuring loop's averaging count (1 to 1024) and the converter's conversion time in whole
// microseconds, which sets how long fast mode waits before each transfer.
inline const QString AverageCount = QStringLiteral("AverageCount");
inline const QString ConversionTimeUs = QStringLiteral("ConversionTimeUs");
// The frequency measured at, in Hz as plain decimal text, and the frequency calibration in use:
// a grid file's path, or empty for the range tables. An absent FrequencyCalibration leaves the
// choice to the front end (the simulated meter brings its own grid).
inline const QString FrequencyHz = QStringLiteral("FrequencyHz");
inline const QString FrequencyCalibration = QStringLiteral("FrequencyCalibration");
// The return losses of the source and of the sensor in dB, for the mismatch term of a level's
// uncertainty; empty or absent when not known.
inline const QString SourceReturnLossDb = QStringLiteral("SourceReturnLossDb");
inline const QString SensorReturnLossDb = QStringLiteral("SensorReturnLossDb");
// The loss stack in use (what stands in front of the sensor): a file's path; absent for the one
// kept in the data folder.
inline const QString LossStackFile = QStringLiteral("LossStackFile");
// The pass/fail limits: whether they apply ("1" or "0") and the upper and lower levels in dBm
// (offset and losses applied), "." as decimal point; empty or absent for no such limit.
inline const QString LimitState = QStringLiteral("LimitState");
inline const QString LimitUpperDbm = QStringLiteral("LimitUpperDbm");
inline const QString LimitLowerDbm = QStringLiteral("LimitLowerDbm");
// The automatic calibration's last choices, as its window shows them: the plan's frequencies and
// levels as typed ("10 MHz to 1 GHz step 50 MHz", "-60, -50, -40"), the settle time in whole
// milliseconds, the readings per point, the generator's maximum level in dBm ("." as decimal
// point), the generator's and the reference meter's resources ("TCPIP::host::port::SOCKET"; the
// reference's empty for none) and the output file's path.
inline const QString AutoCalFrequencies = QStringLiteral("AutoCalFrequencies");
inline const QString AutoCalLevels = QStringLiteral("AutoCalLevels");
inline const QString AutoCalSettleMs = QStringLiteral("AutoCalSettleMs");
inline const QString AutoCalReadings = QStringLiteral("AutoCalReadings");
inline const QString AutoCalMaxLevelDbm = QStringLiteral("AutoCalMaxLevelDbm");
inline const QString AutoCalGenerator = QStringLiteral("AutoCalGenerator");
inline const QString AutoCalReference = QStringLiteral("AutoCalReference");
inline const QString AutoCalOutput = QStringLiteral("AutoCalOutput");

// Range n's quick calibration keys, n = 1..4.
const QString& ZeroKey(int range);
const QString& Minus40Key(int range);
QString DefaultFor(const QString& key);
bool IsStatusKey(const QString& key);

} // namespace SettingKeys
