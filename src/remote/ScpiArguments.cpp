/*
 * Turns the text of a parameter into a value, and on failure queues the error with that text, so
 * callers need only test the optional. Whole numbers and masks go through the plain number reader
 * and are then rounded. Queries take another path, where only the words for a limit are accepted.
 */
#include "remote/ScpiArguments.h"

#include "remote/ScpiParameters.h"

#include <cmath>

std::optional<double> NumberArgument(const QByteArray& text, ScpiUnit unit,
                                     const ScpiLimits& limits, ScpiErrorQueue& errors) {
    const std::variant<double, ScpiCode> value = NumericValue(text, unit, limits);
    if (const ScpiCode* code = std::get_if<ScpiCode>(&value)) {
        errors.Push({*code, text});
        return std::nullopt;
    }
    return std::get<double>(value);
}

std::optional<int> IntegerArgument(const QByteArray& text, const ScpiLimits& limits,
                                   ScpiErrorQueue& errors) {
    // Must come before the limits are widened: with a maximum of 4, MAX would otherwise read as
    // 4.5, round to 5 and be refused.
    if (const std::optional<double> limit = LimitValue(text, limits)) {
        return static_cast<int>(*limit);
    }
    // Rounded before the limits are checked: 4.4 is range 4.
    ScpiLimits wider = limits;
    wider.minimum -= 0.5;
    wider.maximum += 0.5;
    const std::optional<double> value = NumberArgument(text, ScpiUnit::None, wider, errors);
    if (!value) {
        return std::nullopt;
    }
    const double rounded = std::round(*value);
    // The widened limits can let through a value that rounds outside: with a minimum of 0, -0.5
    // becomes -1.
    if (rounded < limits.minimum || rounded > limits.maximum) {
        errors.Push({ScpiCode::DataOutOfRange, text});
        return std::nullopt;
    }
    return static_cast<int>(rounded);
}

std::optional<bool> OnOffArgument(const QByteArray& text, ScpiErrorQueue& errors) {
    const std::optional<bool> on = BooleanParameter(text);
    if (!on) {
        errors.Push({ScpiCode::IllegalParameterValue, text});
    }
    return on;
}

std::optional<int> MaskArgument(const QByteArray& text, int highest, ScpiErrorQueue& errors) {
    return IntegerArgument(text, {0, static_cast<double>(highest), 0}, errors);
}

std::optional<double> QueriedValue(const QList<QByteArray>& parameters, double current,
                                   const ScpiLimits& limits, ScpiErrorQueue& errors) {
    if (parameters.isEmpty()) {
        return current;
    }
    const std::optional<double> limit = LimitValue(parameters.first(), limits);
    // A plain number is refused too, since a query sets nothing.
    if (!limit) {
        errors.Push({ScpiCode::IllegalParameterValue, parameters.first()});
    }
    return limit;
}
