#pragma once

#include "remote/ScpiParser.h"

// The kinds of rows an instrument's command table is made of, for any enum of its commands.
namespace ScpiForms {

template <typename Command> constexpr ScpiCommandForm Query(Command command, const char* pattern) {
    return {static_cast<int>(command), pattern, true, 0, 0};
}

// The query of a setting that also answers for MIN, MAX or DEF.
template <typename Command>
constexpr ScpiCommandForm LimitQuery(Command command, const char* pattern) {
    return {static_cast<int>(command), pattern, true, 0, 1};
}

// A query that takes one parameter.
template <typename Command>
constexpr ScpiCommandForm QueryOf(Command command, const char* pattern) {
    return {static_cast<int>(command), pattern, true, 1, 1};
}

template <typename Command>
constexpr ScpiCommandForm Setting(Command command, const char* pattern, int parameters = 1) {
    return {static_cast<int>(command), pattern, false, parameters, parameters};
}

template <typename Command>
constexpr ScpiCommandForm OptionalSetting(Command command, const char* pattern, int parameters) {
    return {static_cast<int>(command), pattern, false, 0, parameters};
}

} // namespace ScpiForms
