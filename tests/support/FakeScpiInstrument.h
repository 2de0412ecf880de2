#pragma once

#include "remote/InstrumentResource.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <vector>

// A scripted SCPI instrument on 127.0.0.1, served by the test's own event loop. It notes every
// command line it receives, in order and across connections, and answers a command with the reply
// its script holds for it: a one-time reply first, then the standing one. A command without
// either gets nothing back, as a setting does. It answers *IDN?, *OPC?, SYST:ERR? and READ? as a
// healthy instrument does until told otherwise.
class FakeScpiInstrument {
public:
    struct Reply {
        enum class Kind { Line, Bytes, Silent, Close };
        Kind kind = Kind::Line;
        // A line is sent with a LF after it, bytes as they are.
        QByteArray text;

        static Reply Line(const QByteArray& text) { return {Kind::Line, text}; }
        static Reply Bytes(const QByteArray& text) { return {Kind::Bytes, text}; }
        static Reply Silent() { return {Kind::Silent, {}}; }
        static Reply Close() { return {Kind::Close, {}}; }
    };

    static constexpr const char* Identity = "Fake Instruments,SG-1,42,1.0";

    FakeScpiInstrument() {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { Accept(); });
        server_.listen(QHostAddress::LocalHost);
        port_ = server_.serverPort();
        Answer("*IDN?", Reply::Line(Identity));
        Answer("*OPC?", Reply::Line("1"));
        Answer("SYST:ERR?", Reply::Line("+0,\"No error\""));
        Answer("READ?", Reply::Line("-2.05000E+01"));
    }
    FakeScpiInstrument(const FakeScpiInstrument&) = delete;
    FakeScpiInstrument& operator=(const FakeScpiInstrument&) = delete;

    bool IsListening() const { return server_.isListening(); }
    // Still the port it listened on once stopped.
    InstrumentResource Resource() const { return {QStringLiteral("127.0.0.1"), port_}; }

    // Every time `command` comes, until answered otherwise.
    void Answer(const QByteArray& command, const Reply& reply) { standing_[command] = reply; }
    // The next time `command` comes; several are used in the order given.
    void Once(const QByteArray& command, const Reply& reply) { once_[command].append(reply); }

    // Unasked, to the latest connection.
    void Send(const QByteArray& bytes) {
        if (!clients_.empty()) {
            clients_.back()->write(bytes);
        }
    }

    // Stops listening and closes every connection: the instrument is gone.
    void Stop() {
        server_.close();
        for (const auto& client : clients_) {
            client->abort();
        }
    }

    QList<QByteArray> received;
    int connections = 0;
    // Called with each command as it comes, before it is answered.
    std::function<void(const QByteArray& command)> onCommand;

private:
    void Accept() {
        while (QTcpSocket* next = server_.nextPendingConnection()) {
            next->setParent(nullptr);
            clients_.emplace_back(next);
            ++connections;
            QObject::connect(next, &QTcpSocket::readyRead, next, [this, next] { Serve(*next); });
        }
    }

    void Serve(QTcpSocket& client) {
        while (client.canReadLine()) {
            const QByteArray command = client.readLine().trimmed();
            received.append(command);
            if (onCommand) {
                onCommand(command);
            }
            QList<Reply>& once = once_[command];
            const auto standing = standing_.constFind(command);
            if (once.isEmpty() && standing == standing_.constEnd()) {
                continue;
            }
            const Reply reply = once.isEmpty() ? *standing : once.takeFirst();
            switch (reply.kind) {
            case Reply::Kind::Line:
                client.write(reply.text + '\n');
                break;
            case Reply::Kind::Bytes:
                client.write(reply.text);
                break;
            case Reply::Kind::Silent:
                break;
            case Reply::Kind::Close:
                client.disconnectFromHost();
                return;
            }
        }
    }

    QTcpServer server_;
    quint16 port_ = 0;
    std::vector<std::unique_ptr<QTcpSocket>> clients_;
    QHash<QByteArray, Reply> standing_;
    QHash<QByteArray, QList<Reply>> once_;
};
