#pragma once

#include "remote/ScpiInstrument.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The exchanges the generator and the reference meter share: who the instrument is, a setting
// it confirms, and its error queue.

// One SYST:ERR? answer: `+0,"No error"`, `-222,"Data out of range"`.
struct InstrumentError {
    int code = 0;
    // Without its quotes.
    QString text;
};

// An answer of the form <code>,<text>, the code a whole number, the text quoted or not; empty
// for anything else.
std::optional<InstrumentError> ParseErrorAnswer(QByteArrayView answer);

// How many SYST:ERR? reads are made after a command before the queue is taken as never
// emptying.
inline constexpr int MaxErrorReads = 20;

// Reads the error queue until it answers 0 (at most MaxErrorReads times) and fails with the
// first error, as "<name>: <after> gave <error>".
InstrumentStatus CheckErrorQueue(ScpiInstrument& instrument, const QByteArray& after);

// Sends a setting, then *OPC? must answer 1 and the error queue must be empty.
InstrumentStatus ApplySetting(ScpiInstrument& instrument, const QByteArray& command);

// Connects and asks *IDN?; `identity` is its answer, which must not be empty.
InstrumentStatus ConnectAndIdentify(ScpiInstrument& instrument, QString& identity);

// An answer as messages and reports show it: printable ASCII only (others become "?"), cut after
// `maxChars` with "...".
QString PrintableAnswer(QByteArrayView answer, qsizetype maxChars);
// An unexpected answer as a message quotes it, cut after 60 characters.
QString QuotedAnswer(QByteArrayView answer);
