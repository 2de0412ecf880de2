#pragma once

#include <QString>

// Level and power: dBm is 10 log10(P / 1 mW).
double DbmToWatts(double dbm);
// Empty-handed callers must not pass 0 or less: there is no level for no power.
double WattsToDbm(double watts);
// Power with an SI prefix from pW to W and `digits` significant digits: "12.34 µW", "1.000 mW".
QString FormatWatts(double watts, int digits = 4);

// The level in front of an attenuator or coupler of `offsetDb` ahead of the sensor.
double OffsetLevelDbm(double levelDbm, double offsetDb);
// dB above the reference level (negative below it).
double RelativeDb(double levelDbm, double referenceDbm);
