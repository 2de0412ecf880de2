#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <span>

// How arrays of levels are answered, as FORM and FORM:BORD set it.
struct ScpiDataFormat {
    enum class Type { Ascii, Real32, Real64 };
    Type type = Type::Ascii;
    // SWAPped: the least significant byte first; NORMal (IEEE 488.2's order) the most.
    bool swapped = false;

    // "ASC,0", "REAL,32", "REAL,64", as FORM? answers.
    QByteArray Name() const;
};

// SCPI's "not a number": what an entry without a measured level reads in every format.
inline constexpr double ScpiNotANumber = 9.91e37;

// `values` as an answer: ASCII numbers separated by commas, or an IEEE 488.2 definite-length
// block ("#" then the number of length digits, the length in bytes, the IEEE 754 values). NaN
// values are written as ScpiNotANumber.
QByteArray FormattedValues(std::span<const double> values, const ScpiDataFormat& format);

// Whole numbers (a buffer's measurement numbers) as an answer: ASCII integers, or the same block
// as FormattedValues (REAL,32 holds them exactly up to 2^24, REAL,64 up to 2^53).
QByteArray FormattedCounts(std::span<const quint32> counts, const ScpiDataFormat& format);

// One number as every ASCII answer writes it: "-2.00000E+01".
QByteArray AsciiNumber(double value);
