#include "remote/ScpiServer.h"

#include "ports/LogCategories.h"
#include "remote/TcpListen.h"

#include <algorithm>

ScpiServer::ScpiServer(RemoteInstrument& instrument, ScpiAccess access, QObject* parent)
    : QObject(parent), instrument_(instrument), access_(std::move(access)) {
    connect(&server_, &QTcpServer::newConnection, this, &ScpiServer::Accept);
    // Retire leaves clients in the list while the instrument is busy; this signal picks them up.
    connect(&instrument_, &RemoteInstrument::idle, this, [this] {
        if (!retired_.empty()) {
            RemoveRetired();
        }
    });
}

ScpiServer::~ScpiServer() {
    server_.close();
    clients_.clear();
}

bool ScpiServer::Listen(const QHostAddress& address, quint16 port, QString& error) {
    return ListenOn(server_, address, port, error);
}

void ScpiServer::Accept() {
    while (server_.hasPendingConnections()) {
        std::unique_ptr<QTcpSocket> socket(server_.nextPendingConnection());
        // A pending socket is a child of the server; without this both the server and the
        // unique_ptr would delete it.
        socket->setParent(nullptr);
        // Closed before anything it sent is read.
        if (!access_.allowed.Allows(socket->peerAddress(), socket->localAddress())) {
            qCWarning(lcRemote).noquote()
                << "refused a connection from" << socket->peerAddress().toString()
                << "- not in the allowed networks";
            socket->abort();
            continue;
        }
        // Retired clients still in clients_ count towards the limit until they are removed.
        if (ClientCount() >= MaxClients) {
            qCWarning(lcRemote).noquote()
                << "refused a connection from" << socket->peerAddress().toString() << "- already"
                << MaxClients << "clients";
            socket->abort();
            continue;
        }
        auto client = std::make_unique<ScpiClient>(std::move(socket), instrument_, access_);
        qCInfo(lcRemote).noquote() << "client" << client->Peer() << "connected";
        // Queued, so that Retire never runs inside the emit and destroys the client under its own
        // code.
        connect(client.get(), &ScpiClient::finished, this, &ScpiServer::Retire,
                Qt::QueuedConnection);
        clients_.push_back(std::move(client));
        emit clientCountChanged(ClientCount());
    }
}

void ScpiServer::Retire(ScpiClient* client) {
    if (std::find(retired_.begin(), retired_.end(), client) == retired_.end()) {
        retired_.push_back(client);
    }
    // A client whose command has a message box open is still on the stack.
    if (!instrument_.Busy()) {
        RemoveRetired();
    }
}

void ScpiServer::RemoveRetired() {
    const std::size_t before = clients_.size();
    for (ScpiClient* client : retired_) {
        std::erase_if(clients_, [client](const std::unique_ptr<ScpiClient>& c) {
            if (c.get() != client) {
                return false;
            }
            qCInfo(lcRemote).noquote() << "client" << c->Peer() << "disconnected";
            return true;
        });
    }
    retired_.clear();
    // One signal for the whole batch, and none if nothing was removed.
    if (clients_.size() != before) {
        emit clientCountChanged(ClientCount());
    }
}
