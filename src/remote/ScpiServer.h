#pragma once

#include "remote/RemoteInstrument.h"
#include "remote/ScpiAccess.h"
#include "remote/ScpiClient.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <memory>
#include <vector>

// The SCPI socket server: raw text over TCP, one command line per LF (PyVISA's
// TCPIP::host::port::SOCKET resources), at most MaxClients at a time, each from this machine or
// an allowed network. Every client refused or dropped is logged as a warning with its address.
class ScpiServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 5025;
    static constexpr int MaxClients = 8;

    explicit ScpiServer(RemoteInstrument& instrument, ScpiAccess access = {},
                        QObject* parent = nullptr);
    ~ScpiServer() override;

    // False with `error` naming the address and the reason.
    bool Listen(const QHostAddress& address, quint16 port, QString& error);
    quint16 Port() const { return server_.serverPort(); }
    int ClientCount() const { return static_cast<int>(clients_.size()); }

signals:
    void clientCountChanged(int count);

private:
    void Accept();
    void Retire(ScpiClient* client);
    void RemoveRetired();

    RemoteInstrument& instrument_;
    const ScpiAccess access_;
    QTcpServer server_;
    std::vector<std::unique_ptr<ScpiClient>> clients_;
    std::vector<ScpiClient*> retired_;
};
