#pragma once

#include <QString>

#include <optional>

// How program values become stored text and back.

// At most seven significant digits, plain decimal notation, no trailing zeros.
QString SingleToText(float value);
// The user's decimal separator, or "."; empty when the text is not a finite decimal number or
// holds a group separator.
std::optional<float> TextToSingle(const QString& text);
QString CheckStateToText(int state);
// 0 or 1; empty for any other text.
std::optional<int> TextToCheckState(const QString& text);
