#include "publish/MetricsServer.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>

namespace {

const QByteArray ExpositionType = QByteArrayLiteral("text/plain; version=0.0.4; charset=utf-8");

} // namespace

MetricsServer::MetricsServer(ScrapeMetrics& metrics, const AllowedNetworks& allowed)
    : metrics_(metrics), allowed_(allowed) {
    server_.route(QStringLiteral("/metrics"), [this](const QHttpServerRequest& request) {
        const QHostAddress peer = request.remoteAddress();
        if (!peer.isLoopback() && !allowed_.Allows(peer, address_)) {
            return QHttpServerResponse(QHttpServerResponse::StatusCode::Forbidden);
        }
        return QHttpServerResponse(ExpositionType, metrics_.Scrape());
    });
}

bool MetricsServer::Listen(const QHostAddress& address, quint16 port, QString& error) {
    address_ = address;
    port_ = server_.listen(address, port);
    if (port_ == 0) {
        error = QStringLiteral("cannot serve metrics on %1 port %2")
                    .arg(address.toString(), QString::number(port));
        return false;
    }
    return true;
}
