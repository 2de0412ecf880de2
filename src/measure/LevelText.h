#pragma once

#include <QString>

#include <optional>

// The units a level can be read in beyond the main window's dBm.
enum class ReadoutUnit { Dbm, Watts, Relative };

// Shown where there is no value: no reading yet, no power, no reference.
inline const QString NoValueText = QStringLiteral("\u2014");

// A value in dB with `decimals` decimals, rounded half away from zero, never "-0.0"; with
// `sign`, a "+" in front of values above zero.
QString FormatDecibels(double value, int decimals, bool sign = false);

// A level, offset applied, as the bench shows it: "-12.3 dBm", "58.88 µW", "+3.0 dB". Normal
// resolution is one decimal in dB (as the main window) and three significant digits in W;
// `moreDigits` adds one. Relative without a reference has no value.
QString ReadoutText(double levelDbm, ReadoutUnit unit, std::optional<double> referenceDbm,
                    bool moreDigits);

// "± 0.27 dB": two decimals.
QString UncertaintyText(double uncertaintyDb);

// "Offset +30.0 dB".
QString OffsetText(double offsetDb);
