#pragma once

#include <QString>

// How one exchange with an outside instrument went: fine, or what failed, for the user, naming
// the instrument, the command and why: "Generator TCPIP::127.0.0.1::5026::SOCKET: POW -20.00
// gave -222,\"Data out of range\"".
struct InstrumentStatus {
    bool ok = true;
    QString error;

    static InstrumentStatus Ok() { return {}; }
    static InstrumentStatus Failed(const QString& error) { return {false, error}; }
};

// The signal generator that drives an automatic calibration. Every call is bounded in time and
// lets pending events run while it waits, so a window stays alive and an instrument served from
// this same process answers.
class SignalSource {
public:
    virtual ~SignalSource() = default;
    // Connects, asks the instrument who it is (`identity`, for the report), resets it and turns
    // its output off.
    virtual InstrumentStatus Prepare(QString& identity) = 0;
    virtual InstrumentStatus SetFrequency(double hz) = 0;
    virtual InstrumentStatus SetLevel(double levelDbm) = 0;
    virtual InstrumentStatus SetOutput(bool on) = 0;
};

// A power meter that measures the same level as the meter being calibrated, through a splitter,
// so that the calibration follows it instead of the generator's own level accuracy.
class ReferenceMeter {
public:
    virtual ~ReferenceMeter() = default;
    // Connects and asks the instrument who it is.
    virtual InstrumentStatus Prepare(QString& identity) = 0;
    // The frequency its own correction is to use.
    virtual InstrumentStatus SetFrequency(double hz) = 0;
    // One measurement of the level at its input, in dBm.
    virtual InstrumentStatus Read(double& levelDbm) = 0;
};
