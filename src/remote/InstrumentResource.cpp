#include "remote/InstrumentResource.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

const QString Supported =
    QStringLiteral("only raw-socket resources such as TCPIP::192.168.1.20::5025::SOCKET are "
                   "supported");

ResourceRead Refused(const QString& text, const QString& why) {
    return {std::nullopt, QStringLiteral("\"%1\": %2").arg(text, why)};
}

// A bracketed host must be an IPv6 address; a bare one an IPv4 address or a DNS name. A name
// whose last label is all digits is a mistyped address, not a name.
bool IsUsableHost(const QString& host, bool bracketed) {
    QHostAddress address;
    if (bracketed) {
        return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    static const QRegularExpression numeric(QStringLiteral("^[0-9.]+$"));
    if (numeric.match(host).hasMatch()) {
        return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol;
    }
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    return host.size() <= 253 && name.match(host).hasMatch();
}

} // namespace

QString InstrumentResource::Name() const {
    const QString shownHost =
        host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    return QStringLiteral("TCPIP::%1::%2::SOCKET").arg(shownHost, QString::number(port));
}

ResourceRead ParseInstrumentResource(const QString& given) {
    const QString text = given.trimmed();
    if (text.isEmpty()) {
        return {std::nullopt, QStringLiteral("no instrument resource given: ") + Supported};
    }
    // The host is captured bracketed or bare; the port is read as any run of digits so that one
    // out of range is told apart from a malformed resource.
    static const QRegularExpression visa(
        QStringLiteral("^TCPIP\\d*::(?:\\[([^\\]]*)\\]|([^:\\[\\]]*))(?:::(\\d+))?::SOCKET$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bare(
        QStringLiteral("^(?:\\[([^\\]]*)\\]|([^:\\[\\]\\s]*))(?::(\\d+))?$"));
    QRegularExpressionMatch match = visa.match(text);
    if (!match.hasMatch()) {
        match = bare.match(text);
    }
    if (!match.hasMatch()) {
        QHostAddress address;
        if (address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol) {
            return Refused(text, QStringLiteral("an IPv6 address goes in brackets, as in "
                                                "TCPIP::[%1]::5025::SOCKET")
                                     .arg(text));
        }
        return Refused(text, Supported);
    }
    const bool bracketed = match.capturedStart(1) >= 0;
    const QString host = bracketed ? match.captured(1) : match.captured(2);
    if (host.isEmpty()) {
        return Refused(text, QStringLiteral("no host given"));
    }
    if (!IsUsableHost(host, bracketed)) {
        return Refused(text, bracketed
                                 ? QStringLiteral("%1 is no IPv6 address").arg(host)
                                 : QStringLiteral("%1 is no host name or IPv4 address").arg(host));
    }
    InstrumentResource resource{host, InstrumentResource::DefaultPort};
    if (match.capturedStart(3) >= 0) {
        bool ok = false;
        const uint port = match.captured(3).toUInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            return Refused(text, QStringLiteral("the port must be 1 to 65535"));
        }
        resource.port = static_cast<quint16>(port);
    }
    return {resource, QString()};
}
