#pragma once

#include "state/FrequencySpan.h"

#include <QString>

#include <optional>

// How frequencies are read and written.

// Finite and within Frequency::MinHz to MaxHz.
bool IsUsableFrequency(double hz);

// A frequency as a user types it: a number with "." as decimal point, optionally an exponent,
// then optionally a multiplier k, M or G (any case) and optionally "Hz": "433M", "1.296 GHz",
// "145000000", "100 kHz", "2.4e9". Blanks around the number and before the unit are allowed.
// Empty when the text is no such frequency or lies outside the usable span.
std::optional<double> ParseFrequency(const QString& text);

// For people: the largest unit (Hz, kHz, MHz, GHz) that leaves a number of at least 1, with up to
// twelve significant digits and no trailing zeros: "433 MHz", "1.296 GHz".
QString FormatFrequency(double hz);

// For files and the settings store: whole hertz without exponent when whole ("433000000"),
// otherwise the shortest decimal that reads back as the same number.
QString FrequencyToText(double hz);
