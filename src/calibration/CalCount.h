#pragma once

#include <QString>

#include <optional>

// A count field of a calibration file as a number: optional sign, digits, optional decimal point
// with fraction, optional exponent, blanks around it ignored. The point is always "." whatever
// the user's locale, so a file reads the same on every machine. Empty when the text is empty, is
// not such a number, or is too large for single precision.
std::optional<float> ParseCalCount(const QString& text);
