#include "remote/ScpiError.h"

namespace {
// Counts bytes of the detail before quotes are doubled; the standard text is not included.
constexpr qsizetype MaxDetail = 48;
} // namespace

QByteArray StandardText(ScpiCode code) {
    switch (code) {
    case ScpiCode::NoError:
        return "No error";
    case ScpiCode::CommandError:
        return "Command error";
    case ScpiCode::SyntaxError:
        return "Syntax error";
    case ScpiCode::DataTypeError:
        return "Data type error";
    case ScpiCode::ParameterNotAllowed:
        return "Parameter not allowed";
    case ScpiCode::MissingParameter:
        return "Missing parameter";
    case ScpiCode::UndefinedHeader:
        return "Undefined header";
    case ScpiCode::HeaderSuffixOutOfRange:
        return "Header suffix out of range";
    case ScpiCode::CommandProtected:
        return "Command protected";
    case ScpiCode::TriggerIgnored:
        return "Trigger ignored";
    case ScpiCode::TriggerDeadlock:
        return "Trigger deadlock";
    case ScpiCode::InitIgnored:
        return "Init ignored";
    case ScpiCode::SettingsConflict:
        return "Settings conflict";
    case ScpiCode::DataOutOfRange:
        return "Data out of range";
    case ScpiCode::IllegalParameterValue:
        return "Illegal parameter value";
    case ScpiCode::DataStale:
        return "Data corrupt or stale";
    case ScpiCode::HardwareMissing:
        return "Hardware missing";
    case ScpiCode::QueueOverflow:
        return "Queue overflow";
    case ScpiCode::InputBufferOverrun:
        return "Input buffer overrun";
    }
    return "Command error";
}

int StandardEventBit(ScpiCode code) {
    // Negated so the ranges read upwards: -113 becomes 113 and gives bit 5, value 32. NoError
    // stays 0 and sets no bit.
    const int number = -static_cast<int>(code);
    if (number >= 100 && number < 200) {
        return 1 << 5;
    }
    if (number >= 200 && number < 300) {
        return 1 << 4;
    }
    if (number >= 300 && number < 400) {
        return 1 << 3;
    }
    if (number >= 400 && number < 500) {
        return 1 << 2;
    }
    return 0;
}

QByteArray ScpiError::Formatted() const {
    QByteArray text = StandardText(code);
    if (!detail.isEmpty()) {
        text += ';';
        for (const char c : detail.left(MaxDetail)) {
            text += c >= 0x20 && c < 0x7f ? c : '?';
        }
    }
    // Doubling comes after the cut, so a pair is never split, though the result can exceed
    // MaxDetail.
    text.replace("\"", "\"\"");
    return QByteArray::number(static_cast<int>(code)) + ",\"" + text + '"';
}
