#include "remote/ScpiGenerator.h"

#include "calibration/FrequencyText.h"
#include "remote/InstrumentExchange.h"

#include <cmath>

namespace {

// dBm with two decimals, "." as decimal point whatever the locale; a level that rounds to zero
// is "0.00", never "-0.00".
QByteArray LevelText(double levelDbm) {
    const QByteArray text = QByteArray::number(levelDbm, 'f', 2);
    return text == "-0.00" ? QByteArray("0.00") : text;
}

} // namespace

ScpiGenerator::ScpiGenerator(const InstrumentResource& resource)
    : instrument_(QStringLiteral("Generator"), resource) {}

InstrumentStatus ScpiGenerator::Prepare(QString& identity) {
    InstrumentStatus status = ConnectAndIdentify(instrument_, identity);
    for (const char* command : {"*CLS", "*RST", "OUTP OFF"}) {
        if (!status.ok) {
            break;
        }
        status = ApplySetting(instrument_, command);
    }
    return status;
}

InstrumentStatus ScpiGenerator::SetFrequency(double hz) {
    if (!std::isfinite(hz) || hz <= 0.0) {
        return instrument_.Failure(QStringLiteral("%1 Hz is no frequency to send").arg(hz));
    }
    return ApplySetting(instrument_, "FREQ " + FrequencyToText(hz).toLatin1());
}

InstrumentStatus ScpiGenerator::SetLevel(double levelDbm) {
    if (!std::isfinite(levelDbm)) {
        return instrument_.Failure(QStringLiteral("%1 dBm is no level to send").arg(levelDbm));
    }
    return ApplySetting(instrument_, "POW " + LevelText(levelDbm));
}

InstrumentStatus ScpiGenerator::SetOutput(bool on) {
    return on ? ApplySetting(instrument_, "OUTP ON") : TurnOff();
}

InstrumentStatus ScpiGenerator::TurnOff() {
    if (instrument_.IsConnected()) {
        const InstrumentStatus status = ApplySetting(instrument_, "OUTP OFF");
        // A refusal or the instrument's own error is the answer; only a lost connection is tried
        // again.
        if (status.ok || instrument_.IsConnected()) {
            return status;
        }
    }
    const InstrumentStatus connected = instrument_.Connect();
    return connected.ok ? ApplySetting(instrument_, "OUTP OFF") : connected;
}
