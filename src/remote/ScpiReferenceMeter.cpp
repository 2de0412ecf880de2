#include "remote/ScpiReferenceMeter.h"

#include "calibration/FrequencyText.h"
#include "remote/InstrumentExchange.h"

#include <cmath>

ScpiReferenceMeter::ScpiReferenceMeter(const InstrumentResource& resource)
    : instrument_(QStringLiteral("Reference meter"), resource) {}

InstrumentStatus ScpiReferenceMeter::Prepare(QString& identity) {
    const InstrumentStatus status = ConnectAndIdentify(instrument_, identity);
    return status.ok ? ApplySetting(instrument_, "*CLS") : status;
}

InstrumentStatus ScpiReferenceMeter::SetFrequency(double hz) {
    if (!std::isfinite(hz) || hz <= 0.0) {
        return instrument_.Failure(QStringLiteral("%1 Hz is no frequency to send").arg(hz));
    }
    return ApplySetting(instrument_, "SENS:FREQ " + FrequencyToText(hz).toLatin1());
}

InstrumentStatus ScpiReferenceMeter::Read(double& levelDbm) {
    QByteArray answer;
    const InstrumentStatus status = instrument_.Query("READ?", answer);
    if (!status.ok) {
        return status;
    }
    const std::optional<double> level = ParseLevelAnswer(answer);
    if (!level) {
        return instrument_.Failure(
            QStringLiteral("READ? answered %1, not a level in dBm").arg(QuotedAnswer(answer)));
    }
    const InstrumentStatus checked = CheckErrorQueue(instrument_, "READ?");
    if (checked.ok) {
        levelDbm = *level;
    }
    return checked;
}

std::optional<double> ParseLevelAnswer(QByteArrayView answer) {
    bool ok = false;
    // QByteArray reads numbers as C does, without group separators: "-20,500" is no number.
    const double value = answer.toByteArray().trimmed().toDouble(&ok);
    // SCPI's special values all lie at 9.9E37 and beyond; no power meter reads near them.
    if (!ok || !std::isfinite(value) || std::fabs(value) >= 9.9e37) {
        return std::nullopt;
    }
    return value;
}
