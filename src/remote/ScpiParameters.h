#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <initializer_list>
#include <optional>

// Parameter values as SCPI writes them. Each gives nothing when the text is not of its kind.

// Decimal numeric data: [+-]digits[.digits][E[+-]digits] or [+-].digits[...]; finite only.
std::optional<double> NumericParameter(QByteArrayView text);
// A frequency in hertz: decimal numeric data, optionally followed (blanks allowed between) by the
// suffix HZ, KHZ, MHZ (megahertz, as SCPI reads it; MAHZ too) or GHZ, in any case: "433E6",
// "433 MHZ", "1.296GHz".
std::optional<double> FrequencyParameter(QByteArrayView text);
// ON, OFF, 1 or 0, in any case.
std::optional<bool> BooleanParameter(QByteArrayView text);
// The index of the word `text` is, in any case: ChoiceParameter("w", {"DBM", "W"}) is 1.
std::optional<int> ChoiceParameter(QByteArrayView text, std::initializer_list<const char*> words);
// String data: the text between double or single quotes, a doubled quote inside read as one.
std::optional<QByteArray> StringParameter(QByteArrayView text);
