#include "remote/InstrumentExchange.h"

#include <QRegularExpression>

std::optional<InstrumentError> ParseErrorAnswer(QByteArrayView answer) {
    static const QRegularExpression form(QStringLiteral("^\\s*([+-]?\\d{1,9})\\s*,\\s*(.*?)\\s*$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(answer));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QString text = match.captured(2);
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) {
        text = text.mid(1, text.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    }
    return InstrumentError{match.captured(1).toInt(), text};
}

QString PrintableAnswer(QByteArrayView answer, qsizetype maxChars) {
    QString shown;
    for (qsizetype i = 0; i < answer.size() && i < maxChars; ++i) {
        const char c = answer[i];
        shown += c >= 0x20 && c < 0x7f ? QLatin1Char(c) : QLatin1Char('?');
    }
    if (answer.size() > maxChars) {
        shown += QStringLiteral("...");
    }
    return shown;
}

QString QuotedAnswer(QByteArrayView answer) {
    return QLatin1Char('"') + PrintableAnswer(answer, 60) + QLatin1Char('"');
}

InstrumentStatus CheckErrorQueue(ScpiInstrument& instrument, const QByteArray& after) {
    QByteArray firstError;
    int errors = 0;
    for (int read = 0; read < MaxErrorReads; ++read) {
        QByteArray answer;
        const InstrumentStatus status = instrument.Query("SYST:ERR?", answer);
        if (!status.ok) {
            return status;
        }
        const std::optional<InstrumentError> error = ParseErrorAnswer(answer);
        if (!error) {
            return instrument.Failure(
                QStringLiteral("SYST:ERR? after %1 answered %2, not an error number and text")
                    .arg(QString::fromLatin1(after), QuotedAnswer(answer)));
        }
        if (error->code == 0) {
            break;
        }
        if (errors++ == 0) {
            firstError = answer.trimmed();
        }
    }
    if (errors == 0) {
        return InstrumentStatus::Ok();
    }
    QString message = QStringLiteral("%1 gave %2")
                          .arg(QString::fromLatin1(after), PrintableAnswer(firstError, 200));
    if (errors > 1) {
        message += errors == MaxErrorReads ? QStringLiteral(" (and more errors)")
                                           : QStringLiteral(" (and %1 more)").arg(errors - 1);
    }
    return instrument.Failure(message);
}

InstrumentStatus ApplySetting(ScpiInstrument& instrument, const QByteArray& command) {
    InstrumentStatus status = instrument.Write(command);
    if (!status.ok) {
        return status;
    }
    QByteArray answer;
    status = instrument.Query("*OPC?", answer);
    if (!status.ok) {
        return status;
    }
    bool isNumber = false;
    if (answer.trimmed().toInt(&isNumber) != 1 || !isNumber) {
        return instrument.Failure(QStringLiteral("*OPC? after %1 answered %2, not 1")
                                      .arg(QString::fromLatin1(command), QuotedAnswer(answer)));
    }
    return CheckErrorQueue(instrument, command);
}

InstrumentStatus ConnectAndIdentify(ScpiInstrument& instrument, QString& identity) {
    identity.clear();
    InstrumentStatus status = instrument.Connect();
    if (!status.ok) {
        return status;
    }
    QByteArray answer;
    status = instrument.Query("*IDN?", answer);
    if (!status.ok) {
        return status;
    }
    answer = answer.trimmed();
    if (answer.isEmpty()) {
        return instrument.Failure(QStringLiteral("*IDN? gave an empty answer"));
    }
    identity = PrintableAnswer(answer, 200);
    return InstrumentStatus::Ok();
}
