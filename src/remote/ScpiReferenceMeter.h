#pragma once

#include "calibration/SignalSource.h"
#include "remote/ScpiInstrument.h"

#include <QByteArrayView>

#include <optional>

// A reference power meter reached over SCPI: SENS:FREQ sets the frequency its own correction
// uses, confirmed by *OPC? and SYST:ERR?; READ? measures once, in dBm.
class ScpiReferenceMeter : public ReferenceMeter {
public:
    explicit ScpiReferenceMeter(const InstrumentResource& resource);

    // For its time-outs: a meter that averages long needs more than the default for READ?.
    ScpiInstrument& Instrument() { return instrument_; }

    // Connects, asks *IDN?, then *CLS, confirmed.
    InstrumentStatus Prepare(QString& identity) override;
    InstrumentStatus SetFrequency(double hz) override;
    // READ?, then SYST:ERR? must report no error.
    InstrumentStatus Read(double& levelDbm) override;

private:
    ScpiInstrument instrument_;
};

// A READ? answer as a level in dBm: one finite number, not SCPI's 9.91E37 "not a number" (nor
// its infinities, 9.9E37 and -9.9E37).
std::optional<double> ParseLevelAnswer(QByteArrayView answer);
