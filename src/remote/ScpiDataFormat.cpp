/*
 * Turns arrays of levels or counts into the bytes of an answer, either as comma-separated text or
 * as a length-prefixed binary block. FormattedValues does both for doubles; FormattedCounts writes
 * its own integer text but hands binary output to FormattedValues. NaN is replaced on both routes,
 * in AsciiNumber for text and in Answered for binary.
 */
#include "remote/ScpiDataFormat.h"

#include <QtEndian>

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

double Answered(double value) {
    return std::isnan(value) ? ScpiNotANumber : value;
}

template <class Value> void AppendBinary(QByteArray& out, double value, bool swapped) {
    // NaN is replaced before the conversion; 9.91e37 also fits a float, whose largest value is
    // about 3.4e38.
    const auto v = static_cast<Value>(Answered(value));
    char bytes[sizeof(Value)];
    // Both calls name the byte order outright, so the output does not depend on the host's own
    // order.
    if (swapped) {
        qToLittleEndian(v, bytes);
    } else {
        qToBigEndian(v, bytes);
    }
    out.append(bytes, sizeof(Value));
}

} // namespace

QByteArray ScpiDataFormat::Name() const {
    switch (type) {
    case Type::Ascii:
        break;
    case Type::Real32:
        return "REAL,32";
    case Type::Real64:
        return "REAL,64";
    }
    return "ASC,0";
}

QByteArray AsciiNumber(double value) {
    if (std::isnan(value)) {
        return "9.91E+37";
    }
    // "-1.23456E+123" and its terminator fit.
    char text[32];
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 5);
    // to_chars writes no terminating zero, so the length comes from the returned pointer.
    QByteArray number(text, written.ptr - text);
    // SCPI's numbers carry a capital E and at least two exponent digits, as QByteArray's do.
    const qsizetype e = number.indexOf('e');
    if (e >= 0) {
        number[e] = 'E';
    }
    return number;
}

QByteArray FormattedValues(std::span<const double> values, const ScpiDataFormat& format) {
    QByteArray out;
    if (format.type == ScpiDataFormat::Type::Ascii) {
        // 13 is the 12 characters of "-2.00000E+01" plus a comma.
        out.reserve(static_cast<qsizetype>(values.size()) * 13);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            out += AsciiNumber(values[i]);
        }
        return out;
    }
    const std::size_t size = format.type == ScpiDataFormat::Type::Real32 ? 4 : 8;
    const QByteArray length = QByteArray::number(static_cast<qulonglong>(values.size() * size));
    out.reserve(static_cast<qsizetype>(2 + length.size() + values.size() * size));
    out += '#';
    // Three REAL,32 values take 12 bytes, so the block starts "#212": two length digits, then 12.
    // No values give "#10", whereas ASCII gives an empty answer.
    out += QByteArray::number(length.size());
    out += length;
    for (const double value : values) {
        if (size == 4) {
            AppendBinary<float>(out, value, format.swapped);
        } else {
            AppendBinary<double>(out, value, format.swapped);
        }
    }
    return out;
}

QByteArray FormattedCounts(std::span<const quint32> counts, const ScpiDataFormat& format) {
    if (format.type != ScpiDataFormat::Type::Ascii) {
        // A double holds every quint32 exactly; any rounding comes later, in the conversion to
        // float.
        const std::vector<double> values(counts.begin(), counts.end());
        return FormattedValues(values, format);
    }
    QByteArray out;
    out.reserve(static_cast<qsizetype>(counts.size()) * 8);
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += QByteArray::number(counts[i]);
    }
    return out;
}
