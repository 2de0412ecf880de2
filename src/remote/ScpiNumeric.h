#pragma once

#include "remote/ScpiError.h"

#include <QByteArrayView>

#include <optional>
#include <variant>

// What a numeric parameter measures, and so which unit suffixes it takes.
enum class ScpiUnit {
    // A plain number: no suffix.
    None,
    // dB: DB.
    Decibel,
    // A power level, read as dBm: DBM (or none), DBUV (into 50 ohms), W, MW, UW, NW, PW.
    Power,
    // Hz: HZ, KHZ, MHZ or MAHZ (mega, as SCPI reads M before HZ), GHZ.
    Frequency,
};

// What MIN, MAX and DEF stand for; a setting without a default refuses DEF.
struct ScpiLimits {
    double minimum = 0.0;
    double maximum = 0.0;
    std::optional<double> byDefault;
};

// A numeric parameter's value in the unit's base (dBm, dB, Hz), or the error to queue: -104 when
// the text is no number of this kind (an unknown suffix included), -222 when the value lies
// outside the limits or is a power of 0 W or less, -224 for DEF of a setting without a default.
// MIN, MAX and DEF (or MINimum, MAXimum, DEFault) in any case give the limits; a blank may stand
// between number and suffix.
std::variant<double, ScpiCode> NumericValue(QByteArrayView text, ScpiUnit unit,
                                            const ScpiLimits& limits);

// MIN, MAX or DEF as a query's parameter asks for them: the limit, or empty for any other word
// (and DEF of a setting without a default).
std::optional<double> LimitValue(QByteArrayView text, const ScpiLimits& limits);

// A level in dBm as dBuV across 50 ohms, and back.
double DbmToDbuv(double dbm);
double DbuvToDbm(double dbuv);
