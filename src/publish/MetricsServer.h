#pragma once

#include "publish/MetricsPort.h"
#include "publish/ScrapeMetrics.h"
#include "remote/AllowedNetworks.h"

#include <QHostAddress>
#include <QHttpServer>

// Serves /metrics over HTTP for Prometheus: to this machine, and beyond it to the allowed
// networks only.
class MetricsServer {
public:
    MetricsServer(ScrapeMetrics& metrics, const AllowedNetworks& allowed);

    // False with `error` when it cannot listen there.
    bool Listen(const QHostAddress& address, quint16 port, QString& error);
    quint16 Port() const { return port_; }

private:
    ScrapeMetrics& metrics_;
    const AllowedNetworks& allowed_;
    QHostAddress address_;
    quint16 port_ = 0;
    QHttpServer server_;
};
