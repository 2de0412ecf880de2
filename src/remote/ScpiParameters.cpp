/*
 * Reads single parameters from text, returning an empty optional rather than an error code when
 * the text does not fit. NumericParameter checks the grammar itself before Qt converts the digits,
 * and FrequencyParameter strips a unit and relies on it for the rest. ChoiceParameter does the
 * word matching for the frequency and boolean readers.
 */
#include "remote/ScpiParameters.h"

#include <QByteArray>

#include <cctype>
#include <cmath>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns `pos` unchanged when no digit stands there, which is how the caller notices a missing
// part.
qsizetype SkipDigits(QByteArrayView text, qsizetype pos) {
    while (pos < text.size() && IsDigit(text[pos])) {
        ++pos;
    }
    return pos;
}

} // namespace

std::optional<double> NumericParameter(QByteArrayView text) {
    // Checked by hand first: the library's reader also takes "inf", "nan" and hex.
    qsizetype pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        ++pos;
    }
    const qsizetype intStart = pos;
    pos = SkipDigits(text, pos);
    bool digits = pos > intStart;
    if (pos < text.size() && text[pos] == '.') {
        const qsizetype fracStart = ++pos;
        pos = SkipDigits(text, pos);
        // Digits on one side of the point are enough: ".5" and "5." pass, a lone "." does not.
        digits = digits || pos > fracStart;
    }
    if (!digits) {
        return std::nullopt;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            ++pos;
        }
        const qsizetype expStart = pos;
        pos = SkipDigits(text, pos);
        if (pos == expStart) {
            return std::nullopt;
        }
    }
    // The whole text must be used up, so "12 " and "12V" are refused; callers strip blanks and
    // suffixes first.
    if (pos != text.size()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = text.toByteArray().toDouble(&ok);
    // The grammar puts no bound on the exponent, so "1E999" gets this far and is refused here.
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> FrequencyParameter(QByteArrayView text) {
    qsizetype number = text.size();
    // The cast matters because isalpha is undefined for negative char values.
    while (number > 0 && std::isalpha(static_cast<unsigned char>(text[number - 1]))) {
        --number;
    }
    const QByteArrayView suffix = text.sliced(number);
    // A number's exponent ends in digits, so the letters at the end are the suffix; "1E" is
    // neither.
    double multiplier = 1.0;
    if (!suffix.isEmpty()) {
        const auto unit = ChoiceParameter(suffix, {"HZ", "KHZ", "MHZ", "MAHZ", "GHZ"});
        if (!unit) {
            return std::nullopt;
        }
        constexpr double Multipliers[] = {1.0, 1e3, 1e6, 1e6, 1e9};
        // The table follows the order of the words above: "433 MHZ" has index 2 and gives 433
        // times 1e6.
        multiplier = Multipliers[*unit];
    }
    while (number > 0 && (text[number - 1] == ' ' || text[number - 1] == '\t')) {
        --number;
    }
    const std::optional<double> value = NumericParameter(text.first(number));
    if (!value) {
        return std::nullopt;
    }
    return *value * multiplier;
}

std::optional<bool> BooleanParameter(QByteArrayView text) {
    if (const auto index = ChoiceParameter(text, {"OFF", "ON", "0", "1"})) {
        // Relies on the word order: ON and "1" have the odd indexes 1 and 3, OFF and "0" the even
        // ones.
        return *index % 2 == 1;
    }
    return std::nullopt;
}

std::optional<int> ChoiceParameter(QByteArrayView text, std::initializer_list<const char*> words) {
    int index = 0;
    for (const char* word : words) {
        // The whole word must match, not just its beginning, so short and long spellings need
        // separate entries.
        if (text.compare(QByteArrayView(word), Qt::CaseInsensitive) == 0) {
            return index;
        }
        ++index;
    }
    return std::nullopt;
}

std::optional<QByteArray> StringParameter(QByteArrayView text) {
    // The length check keeps a lone quote from serving as both ends. Empty quotes pass and give an
    // empty string.
    if (text.size() < 2 || (text.front() != '"' && text.front() != '\'') ||
        text.back() != text.front()) {
        return std::nullopt;
    }
    const char quote = text.front();
    const QByteArrayView inside = text.sliced(1, text.size() - 2);
    QByteArray value;
    value.reserve(inside.size());
    for (qsizetype i = 0; i < inside.size(); ++i) {
        if (inside[i] == quote) {
            // Inside the quotes a quote comes only doubled.
            if (i + 1 >= inside.size() || inside[i + 1] != quote) {
                return std::nullopt;
            }
            // Skips the first quote of a pair so that the second is appended once. The other kind
            // of quote needs no doubling.
            ++i;
        }
        value += inside[i];
    }
    return value;
}
