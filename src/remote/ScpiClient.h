#pragma once

#include "remote/RemoteInstrument.h"
#include "remote/ScpiAccess.h"
#include "remote/ScpiSession.h"

#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

// One connected client: its socket and its session. The socket never blocks: input is read and
// commands run only while the session has room and the client takes its answers; a client with
// more than MaxUnsentBytes unread when the next answer comes, that turns abusive, that sends a
// wrong token too often or that stays idle past the access's timeout is disconnected.
class ScpiClient : public QObject {
    Q_OBJECT
public:
    ScpiClient(std::unique_ptr<QTcpSocket> socket, RemoteInstrument& instrument,
               const ScpiAccess& access);
    ~ScpiClient() override;

    QString Peer() const { return peer_; }

    static constexpr qint64 ReadBufferBytes = 16 * 1024;
    // Input is left unread while this much of the answers waits to be sent.
    static constexpr qint64 PauseUnsentBytes = 16 * 1024;
    static constexpr qint64 MaxUnsentBytes = 256 * 1024;

signals:
    // The connection has ended; the server deletes the client from a later event.
    void finished(ScpiClient* client);

private:
    void ReadInput();
    void Send(const QByteArray& line);
    void TellWrongToken(int attempts);
    void DropIdle();
    void Drop(const QString& reason);

    std::unique_ptr<QTcpSocket> socket_;
    ScpiSession session_;
    QString peer_;
    QTimer idle_;
    bool ended_ = false;
};
