#pragma once

#include <QByteArray>

// The standard SCPI error numbers the instrument reports.
enum class ScpiCode {
    NoError = 0,
    CommandError = -100,
    SyntaxError = -102,
    DataTypeError = -104,
    ParameterNotAllowed = -108,
    MissingParameter = -109,
    UndefinedHeader = -113,
    HeaderSuffixOutOfRange = -114,
    CommandProtected = -203,
    TriggerIgnored = -211,
    InitIgnored = -213,
    TriggerDeadlock = -214,
    SettingsConflict = -221,
    DataOutOfRange = -222,
    IllegalParameterValue = -224,
    DataStale = -230,
    HardwareMissing = -241,
    QueueOverflow = -350,
    InputBufferOverrun = -363,
};

// One entry of the error queue: the number and an optional detail after the standard text.
struct ScpiError {
    ScpiCode code = ScpiCode::NoError;
    QByteArray detail;

    // As SYST:ERR? answers it: -113,"Undefined header;FOO". The detail may echo what a client
    // sent, so it is cut short and keeps printable ASCII only, with quotes doubled.
    QByteArray Formatted() const;
};

QByteArray StandardText(ScpiCode code);
// The standard event status bit an error sets: command errors (-1xx) bit 5, execution errors
// (-2xx) bit 4, device-specific errors (-3xx) bit 3, query errors (-4xx) bit 2.
int StandardEventBit(ScpiCode code);
