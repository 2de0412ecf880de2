#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

// The networks whose clients the SCPI server lets in, besides this machine's own clients, which
// are always let in: those on loopback, and those that reach an address of this machine from that
// same address. An IPv4 client seen through an IPv6 socket (::ffff:a.b.c.d) is matched as the
// IPv4 address it is.
class AllowedNetworks {
public:
    // A network address with its host bits cleared, and its prefix length.
    using Network = std::pair<QHostAddress, int>;

    // One address written out in full: four decimal parts for IPv4 (the C library's "10.1" is
    // refused, not read as 10.0.0.1), no interface scope for IPv6. Empty for anything else.
    static std::optional<QHostAddress> ParseAddress(QStringView text);
    // "192.0.2.0/24", "2001:db8::/32", or an address alone for that one host; an IPv4-mapped
    // network (::ffff:192.0.2.0/120) is kept as the IPv4 network it covers. Empty for anything
    // else.
    static std::optional<Network> ParseNetwork(QStringView text);
    static QString Describe(const Network& network);

    // Adds each comma-separated network of `text`. False, with `error` naming the first that is
    // not a network, and none of them added.
    bool Add(const QString& text, QString& error);
    // `local` is the address the client reached.
    bool Allows(const QHostAddress& peer, const QHostAddress& local) const;
    bool IsEmpty() const { return networks_.isEmpty(); }
    // The networks as given to --allow: "192.0.2.0/24, 2001:db8::/32".
    QString Describe() const;

private:
    QList<Network> networks_;
};
