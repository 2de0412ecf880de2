#include "remote/AllowedNetworks.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// An IPv4-mapped IPv6 address as the IPv4 address it stands for; any other address as it is.
QHostAddress Unmapped(const QHostAddress& address) {
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    if (address.protocol() == QAbstractSocket::IPv6Protocol && mapped) {
        return QHostAddress(ipv4);
    }
    return address;
}

constexpr int MappedPrefixBits = 96;

} // namespace

std::optional<QHostAddress> AllowedNetworks::ParseAddress(QStringView text) {
    static const QRegularExpression dottedQuad(
        QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    const QString written = text.toString();
    if (!written.contains(QLatin1Char(':')) && !dottedQuad.match(written).hasMatch()) {
        return std::nullopt;
    }
    QHostAddress address;
    if (!address.setAddress(written) || !address.scopeId().isEmpty()) {
        return std::nullopt;
    }
    return address;
}

std::optional<AllowedNetworks::Network> AllowedNetworks::ParseNetwork(QStringView text) {
    text = text.trimmed();
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    const std::optional<QHostAddress> address = ParseAddress(slash < 0 ? text : text.first(slash));
    if (!address) {
        return std::nullopt;
    }
    const int bits = address->protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
    int prefix = bits;
    if (slash >= 0) {
        const QStringView written = text.sliced(slash + 1);
        bool ok = written.size() <= 3 && !written.isEmpty() &&
                  std::all_of(written.begin(), written.end(), [](QChar c) { return c.isDigit(); });
        prefix = ok ? written.toInt(&ok) : -1;
        if (!ok || prefix > bits) {
            return std::nullopt;
        }
    }
    const QHostAddress ipv4 = Unmapped(*address);
    if (ipv4.protocol() != address->protocol() && prefix >= MappedPrefixBits) {
        return ParseNetwork(QStringLiteral("%1/%2").arg(
            ipv4.toString(), QString::number(prefix - MappedPrefixBits)));
    }
    // Host bits given with the prefix are cleared, as the routing table does.
    return QHostAddress::parseSubnet(
        QStringLiteral("%1/%2").arg(address->toString(), QString::number(prefix)));
}

QString AllowedNetworks::Describe(const Network& network) {
    return QStringLiteral("%1/%2").arg(network.first.toString(), QString::number(network.second));
}

bool AllowedNetworks::Add(const QString& text, QString& error) {
    QList<Network> added;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const std::optional<Network> network = ParseNetwork(part);
        if (!network) {
            error = QStringLiteral("\"%1\" is not a network such as 192.0.2.0/24, 2001:db8::/32 "
                                   "or one address")
                        .arg(part.trimmed());
            return false;
        }
        added.append(*network);
    }
    networks_.append(added);
    return true;
}

bool AllowedNetworks::Allows(const QHostAddress& peer, const QHostAddress& local) const {
    const QHostAddress address = Unmapped(peer);
    if (address.isLoopback() || (!address.isNull() && address == Unmapped(local))) {
        return true;
    }
    return std::any_of(networks_.begin(), networks_.end(), [&address](const Network& network) {
        return address.isInSubnet(network.first, network.second);
    });
}

QString AllowedNetworks::Describe() const {
    QStringList written;
    for (const Network& network : networks_) {
        written << Describe(network);
    }
    return written.join(QStringLiteral(", "));
}
