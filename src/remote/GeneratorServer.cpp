#include "remote/GeneratorServer.h"

#include "ports/LogCategories.h"
#include "remote/GeneratorCommands.h"
#include "remote/TcpListen.h"

#include <algorithm>

GeneratorConnection::GeneratorConnection(std::unique_ptr<QTcpSocket> socket,
                                         const ScpiParser& parser, SimulatedGenerator& generator)
    : socket_(std::move(socket)),
      session_(parser, generator, [this](const QByteArray& response) { Send(response); }) {
    peer_ = QStringLiteral("%1:%2").arg(socket_->peerAddress().toString(),
                                        QString::number(socket_->peerPort()));
    socket_->setReadBufferSize(ReadBufferBytes);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket_.get(), &QTcpSocket::readyRead, this, &GeneratorConnection::ReadInput);
    connect(socket_.get(), &QTcpSocket::bytesWritten, this, &GeneratorConnection::ReadInput);
    connect(socket_.get(), &QTcpSocket::disconnected, this, &GeneratorConnection::End);
    // What came with the connection is read once the server has kept it.
    QMetaObject::invokeMethod(this, &GeneratorConnection::ReadInput, Qt::QueuedConnection);
}

GeneratorConnection::~GeneratorConnection() {
    // The socket's own signals must not reach a half-destroyed connection.
    socket_->disconnect(this);
}

void GeneratorConnection::ReadInput() {
    // A command whose change is followed by something that lets events run (a calibration run
    // in this process) must not have the next input read in the middle of its own: Qt does not
    // emit readyRead inside its own handler, but bytesWritten would come here all the same. The
    // loop below reads that input once the command has ended.
    if (reading_) {
        return;
    }
    reading_ = true;
    while (!ended_ && socket_->bytesToWrite() < PauseUnsentBytes && socket_->bytesAvailable() > 0) {
        session_.Receive(socket_->read(ReadBufferBytes));
        if (session_.Abusive()) {
            Drop(QStringLiteral("kept sending what is not a command"));
            break;
        }
    }
    reading_ = false;
}

void GeneratorConnection::Send(const QByteArray& response) {
    if (ended_) {
        return;
    }
    if (socket_->bytesToWrite() > MaxUnsentBytes) {
        Drop(QStringLiteral("does not read its answers"));
        return;
    }
    socket_->write(response);
}

void GeneratorConnection::Drop(const QString& reason) {
    if (ended_) {
        return;
    }
    qCWarning(lcRemote).noquote() << "simulated generator: closing the connection of" << peer_
                                  << "- it" << reason;
    socket_->abort();
    End();
}

void GeneratorConnection::End() {
    if (ended_) {
        return;
    }
    ended_ = true;
    emit finished(this);
}

GeneratorServer::GeneratorServer(SimulatedGenerator& generator, QObject* parent)
    : QObject(parent), generator_(generator), parser_(GeneratorCommandForms()) {
    connect(&server_, &QTcpServer::newConnection, this, &GeneratorServer::Accept);
}

GeneratorServer::~GeneratorServer() {
    server_.close();
    connections_.clear();
}

bool GeneratorServer::Listen(const QHostAddress& address, quint16 port, QString& error) {
    return ListenOn(server_, address, port, error);
}

void GeneratorServer::Accept() {
    while (server_.hasPendingConnections()) {
        std::unique_ptr<QTcpSocket> socket(server_.nextPendingConnection());
        socket->setParent(nullptr);
        if (ClientCount() >= MaxClients) {
            qCWarning(lcRemote).noquote()
                << "simulated generator: refused a connection from"
                << socket->peerAddress().toString() << "- already" << MaxClients << "clients";
            socket->abort();
            continue;
        }
        auto connection =
            std::make_unique<GeneratorConnection>(std::move(socket), parser_, generator_);
        qCInfo(lcRemote).noquote()
            << "simulated generator: client" << connection->Peer() << "connected";
        // Deleted from a later event: the session or the socket may still be on the stack.
        connect(connection.get(), &GeneratorConnection::finished, this, &GeneratorServer::Remove,
                Qt::QueuedConnection);
        connections_.push_back(std::move(connection));
        emit clientCountChanged(ClientCount());
    }
}

void GeneratorServer::Remove(GeneratorConnection* connection) {
    const std::size_t before = connections_.size();
    std::erase_if(connections_, [connection](const std::unique_ptr<GeneratorConnection>& c) {
        if (c.get() != connection) {
            return false;
        }
        qCInfo(lcRemote).noquote() << "simulated generator: client" << c->Peer() << "disconnected";
        return true;
    });
    if (connections_.size() != before) {
        emit clientCountChanged(ClientCount());
    }
}
