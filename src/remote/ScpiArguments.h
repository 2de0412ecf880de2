#pragma once

#include "remote/ScpiErrorQueue.h"
#include "remote/ScpiNumeric.h"

#include <QByteArray>
#include <QList>

#include <optional>

// A command's parameters read for the instrument: each gives nothing, with its error queued,
// when the text is not what the command takes.

// A number in the unit's base, MIN, MAX or DEF included.
std::optional<double> NumberArgument(const QByteArray& text, ScpiUnit unit,
                                     const ScpiLimits& limits, ScpiErrorQueue& errors);
// A whole number (a number rounded to the nearest) within the limits.
std::optional<int> IntegerArgument(const QByteArray& text, const ScpiLimits& limits,
                                   ScpiErrorQueue& errors);
// ON, OFF, 1 or 0.
std::optional<bool> OnOffArgument(const QByteArray& text, ScpiErrorQueue& errors);
// A register's mask, 0..`highest`.
std::optional<int> MaskArgument(const QByteArray& text, int highest, ScpiErrorQueue& errors);
// A setting's query: its value, or with MIN, MAX or DEF the limit. Empty (-224 queued) for any
// other parameter.
std::optional<double> QueriedValue(const QList<QByteArray>& parameters, double current,
                                   const ScpiLimits& limits, ScpiErrorQueue& errors);
