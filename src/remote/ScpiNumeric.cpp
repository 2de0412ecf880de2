/*
 * Reads a numeric parameter into the base unit of its kind and checks it against the setting's
 * limits. NumericValue first tries the limit words through LimitValue, then splits off a unit
 * suffix, reads the number with NumericParameter and converts it in WithSuffix. The range check
 * comes last, so limits are compared in dBm, dB or Hz whatever unit was sent.
 */
#include "remote/ScpiNumeric.h"

#include "measure/Power.h"
#include "remote/ScpiParameters.h"

#include <cctype>
#include <cmath>

namespace {

// 1 mW across 50 ohms is 223.6 mV, 106.99 dBuV.
const double DbuvOfOneMilliwatt = 10.0 * std::log10(50.0 * 1e-3 * 1e12);

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The value of `number` given with `suffix` in the unit's base, or why not.
std::variant<double, ScpiCode> WithSuffix(double number, QByteArrayView suffix, ScpiUnit unit) {
    if (suffix.isEmpty()) {
        return number;
    }
    switch (unit) {
    case ScpiUnit::None:
        break;
    case ScpiUnit::Decibel:
        if (ChoiceParameter(suffix, {"DB"})) {
            return number;
        }
        break;
    case ScpiUnit::Power:
        if (const auto which =
                ChoiceParameter(suffix, {"DBM", "DBUV", "W", "MW", "UW", "NW", "PW"})) {
            if (*which == 0) {
                return number;
            }
            if (*which == 1) {
                return DbuvToDbm(number);
            }
            // Starts at W, the third word of the list, hence the minus 2: "5 MW" has index 3,
            // takes 1e-3 and becomes 0.005 W, about 6.99 dBm.
            constexpr double Scale[] = {1.0, 1e-3, 1e-6, 1e-9, 1e-12};
            const double watts = number * Scale[*which - 2];
            // A logarithm needs a power above zero. The negated test also catches NaN.
            if (!(watts > 0.0)) {
                return ScpiCode::DataOutOfRange;
            }
            return WattsToDbm(watts);
        }
        break;
    case ScpiUnit::Frequency:
        if (const auto which = ChoiceParameter(suffix, {"HZ", "KHZ", "MHZ", "MAHZ", "GHZ"})) {
            constexpr double Scale[] = {1.0, 1e3, 1e6, 1e6, 1e9};
            return number * Scale[*which];
        }
        break;
    }
    return ScpiCode::DataTypeError;
}

} // namespace

std::optional<double> LimitValue(QByteArrayView text, const ScpiLimits& limits) {
    const auto which =
        ChoiceParameter(text, {"MIN", "MINIMUM", "MAX", "MAXIMUM", "DEF", "DEFAULT"});
    if (!which) {
        return std::nullopt;
    }
    // Short and long words stand in pairs, so halving the index names the limit: MAXIMUM is 3, and
    // 3 / 2 gives 1.
    switch (*which / 2) {
    case 0:
        return limits.minimum;
    case 1:
        return limits.maximum;
    default:
        return limits.byDefault;
    }
}

std::variant<double, ScpiCode> NumericValue(QByteArrayView text, ScpiUnit unit,
                                            const ScpiLimits& limits) {
    if (const auto limit = LimitValue(text, limits)) {
        return *limit;
    }
    // LimitValue has already answered DEF where a default exists, so only a setting without one
    // gets here.
    if (ChoiceParameter(text, {"DEF", "DEFAULT"})) {
        return ScpiCode::IllegalParameterValue;
    }
    // A number's exponent ends in digits, so the letters at the end are the suffix.
    qsizetype end = text.size();
    while (end > 0 && std::isalpha(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    const QByteArrayView suffix = text.sliced(end);
    // NumericParameter accepts no blanks, so those before the suffix must go first.
    while (end > 0 && IsBlank(text[end - 1])) {
        --end;
    }
    const std::optional<double> number = NumericParameter(text.first(end));
    if (!number) {
        return ScpiCode::DataTypeError;
    }
    const std::variant<double, ScpiCode> value = WithSuffix(*number, suffix, unit);
    if (const double* v = std::get_if<double>(&value)) {
        // Both limits are themselves allowed. With a maximum of 20 dBm, "1 W" is refused because
        // it converts to 30 dBm.
        if (!std::isfinite(*v) || *v < limits.minimum || *v > limits.maximum) {
            return ScpiCode::DataOutOfRange;
        }
    }
    return value;
}

// Both scales are logarithmic, so the conversion is a fixed shift: 0 dBm gives about 106.99 dBuV.
double DbmToDbuv(double dbm) {
    return dbm + DbuvOfOneMilliwatt;
}

double DbuvToDbm(double dbuv) {
    return dbuv - DbuvOfOneMilliwatt;
}
