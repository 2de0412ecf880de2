// What a client sends the SCPI server: lines cut as the session cuts them, each parsed on the
// meter's command table, every parameter read as each kind of value a command takes.

#include "FuzzCheck.h"
#include "remote/ScpiCommands.h"
#include "remote/ScpiNumeric.h"
#include "remote/ScpiParameters.h"
#include "remote/ScpiParser.h"
#include "remote/ScpiSession.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// Built on the first call and kept for later inputs, so the command table is not rebuilt for each
// line.
const ScpiParser& Parser() {
    static const ScpiParser parser(MeterCommandForms());
    return parser;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Reads one parameter as every kind of value in turn, whatever its command expects. A refusal is
// fine; what is checked is that an accepted value keeps its promises.
void CheckParameter(const QByteArray& parameter) {
    FUZZ_CHECK(!parameter.isEmpty());
    FUZZ_CHECK(!IsBlank(parameter.front()) && !IsBlank(parameter.back()));
    if (const std::optional<double> value = NumericParameter(parameter)) {
        FUZZ_CHECK(std::isfinite(*value));
    }
    // Every kind of number a command takes, within its limits or refused.
    for (const ScpiUnit unit :
         {ScpiUnit::None, ScpiUnit::Decibel, ScpiUnit::Power, ScpiUnit::Frequency}) {
        const ScpiLimits limits{-200.0, 1e11, 0.0};
        const std::variant<double, ScpiCode> value = NumericValue(parameter, unit, limits);
        // The variant holds a number or the code of a refusal; a code passes without further
        // checks.
        if (const double* v = std::get_if<double>(&value)) {
            FUZZ_CHECK(*v >= limits.minimum && *v <= limits.maximum);
        }
    }
    // The longest word for a boolean is OFF, so anything over three characters must have been
    // refused.
    if (const std::optional<bool> on = BooleanParameter(parameter)) {
        FUZZ_CHECK(parameter.size() <= 3);
    }
    if (const std::optional<int> index = ChoiceParameter(parameter, {"DBM", "W"})) {
        FUZZ_CHECK(*index == 0 || *index == 1);
    }
    // The two quotes are not part of the text, and a doubled quote inside can only shorten it: a
    // parameter of 4 bytes gives at most 2.
    if (const std::optional<QByteArray> text = StringParameter(parameter)) {
        FUZZ_CHECK(text->size() <= parameter.size() - 2);
    }
}

// A form is matched by id and query together, since the setting and the query of one id can take
// different numbers of parameters. The counts are checked against each matching form, and at least
// one must match.
void CheckCommand(const ScpiCommand& command) {
    const auto forms = MeterCommandForms();
    bool known = false;
    for (const ScpiCommandForm& form : forms) {
        if (form.id == command.id && form.query == command.query) {
            known = true;
            FUZZ_CHECK(command.parameters.size() >= form.minParameters);
            FUZZ_CHECK(command.parameters.size() <= form.maxParameters);
        }
    }
    FUZZ_CHECK(known);
    for (const QByteArray& parameter : command.parameters) {
        CheckParameter(parameter);
    }
}

void CheckError(const ScpiError& error) {
    FUZZ_CHECK(error.code != ScpiCode::NoError);
    // The answer to SYST:ERR? is one short line of printable ASCII, whatever the client sent.
    const QByteArray formatted = error.Formatted();
    FUZZ_CHECK(formatted.size() <= 160);
    for (const char c : formatted) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned they fail the second.
        FUZZ_CHECK(c >= 0x20 && c < 0x7f);
    }
}

// One semicolon cuts a line into two units at most, so the parser may return fewer results than
// semicolons plus one but not more. Each result is a command or an error.
void TakeLine(QByteArrayView line) {
    const QList<ScpiParsed> parsed = Parser().ParseLine(line);
    FUZZ_CHECK(parsed.size() <= line.count(';') + 1);
    for (const ScpiParsed& unit : parsed) {
        if (const auto* command = std::get_if<ScpiCommand>(&unit)) {
            CheckCommand(*command);
        } else {
            CheckError(std::get<ScpiError>(unit));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    while (!bytes.isEmpty()) {
        // Bytes after the last newline are taken as a line too, so an input without a newline is
        // still parsed.
        const qsizetype end = bytes.indexOf('\n');
        QByteArrayView line = end < 0 ? bytes : bytes.first(end);
        bytes = end < 0 ? QByteArrayView() : bytes.sliced(end + 1);
        // Measured before the CR is removed, so the CR counts towards the limit. A line that is
        // too long is skipped and the next one is read as usual.
        if (line.size() > ScpiSession::MaxLineBytes) {
            continue;
        }
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        TakeLine(line);
    }
    return 0;
}
