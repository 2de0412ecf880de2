#pragma once

#include "calibration/SignalSource.h"
#include "remote/ScpiInstrument.h"

// A signal generator reached over SCPI. Every setting is confirmed: *OPC? must answer 1 and
// SYST:ERR? must then report no error. Frequencies go out in hertz ("FREQ 433920000"), levels in
// dBm with two decimals ("POW -20.00").
//
// Turning the output off is the safety path: when the connection has broken, it connects once
// more and sends OUTP OFF again, so a run that ends on a lost connection does not leave the
// generator driving the meter.
class ScpiGenerator : public SignalSource {
public:
    explicit ScpiGenerator(const InstrumentResource& resource);

    // For its time-outs.
    ScpiInstrument& Instrument() { return instrument_; }

    // Connects, asks *IDN?, then *CLS, *RST and OUTP OFF, each confirmed.
    InstrumentStatus Prepare(QString& identity) override;
    InstrumentStatus SetFrequency(double hz) override;
    InstrumentStatus SetLevel(double levelDbm) override;
    InstrumentStatus SetOutput(bool on) override;

private:
    InstrumentStatus TurnOff();

    ScpiInstrument instrument_;
};
