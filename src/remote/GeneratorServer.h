#pragma once

#include "remote/GeneratorSession.h"
#include "remote/ScpiParser.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

class SimulatedGenerator;

// One client of the simulated generator: its socket and its session. The socket never blocks:
// input is read only while fewer than PauseUnsentBytes of the answers wait to be sent, at most
// ReadBufferBytes at a time; a client with more than MaxUnsentBytes unread when the next answer
// comes, or whose session turns abusive, is disconnected.
class GeneratorConnection : public QObject {
    Q_OBJECT
public:
    GeneratorConnection(std::unique_ptr<QTcpSocket> socket, const ScpiParser& parser,
                        SimulatedGenerator& generator);
    ~GeneratorConnection() override;

    QString Peer() const { return peer_; }

    static constexpr qint64 ReadBufferBytes = 16 * 1024;
    static constexpr qint64 PauseUnsentBytes = 16 * 1024;
    static constexpr qint64 MaxUnsentBytes = 256 * 1024;

signals:
    // The connection has ended; the server deletes it from a later event.
    void finished(GeneratorConnection* connection);

private:
    void ReadInput();
    void Send(const QByteArray& response);
    void Drop(const QString& reason);
    void End();

    std::unique_ptr<QTcpSocket> socket_;
    GeneratorSession session_;
    QString peer_;
    bool reading_ = false;
    bool ended_ = false;
};

// The simulated signal generator's SCPI socket server: raw text over TCP, one command line per
// LF (TCPIP::host::port::SOCKET), at most MaxClients at a time, each with its own error queue and
// status; the generator they set is one.
class GeneratorServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 5026;
    static constexpr int MaxClients = 8;

    explicit GeneratorServer(SimulatedGenerator& generator, QObject* parent = nullptr);
    ~GeneratorServer() override;

    // False with `error` naming the address and the reason (a port in use, say). Port 0 takes
    // any free port; Port() tells which.
    bool Listen(const QHostAddress& address, quint16 port, QString& error);
    quint16 Port() const { return server_.serverPort(); }
    int ClientCount() const { return static_cast<int>(connections_.size()); }

signals:
    void clientCountChanged(int count);

private:
    void Accept();
    void Remove(GeneratorConnection* connection);

    SimulatedGenerator& generator_;
    ScpiParser parser_;
    QTcpServer server_;
    std::vector<std::unique_ptr<GeneratorConnection>> connections_;
};
