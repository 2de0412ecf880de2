#include "remote/ScpiClient.h"

#include "ports/LogCategories.h"

ScpiClient::ScpiClient(std::unique_ptr<QTcpSocket> socket, RemoteInstrument& instrument,
                       const ScpiAccess& access)
    : socket_(std::move(socket)),
      session_(
          instrument, [this](const QByteArray& line) { Send(line); }, access.token) {
    peer_ = QStringLiteral("%1:%2").arg(socket_->peerAddress().toString(),
                                        QString::number(socket_->peerPort()));
    socket_->setReadBufferSize(ReadBufferBytes);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A client that vanished without closing (a machine switched off) gives its place back once
    // the system notices, instead of holding one of the few places for good.
    socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    connect(socket_.get(), &QTcpSocket::readyRead, this, &ScpiClient::ReadInput);
    connect(socket_.get(), &QTcpSocket::bytesWritten, this, &ScpiClient::ReadInput);
    connect(&session_, &ScpiSession::readyForInput, this, &ScpiClient::ReadInput);
    connect(&session_, &ScpiSession::wrongToken, this, &ScpiClient::TellWrongToken);
    idle_.setSingleShot(true);
    idle_.setInterval(access.idleTimeout);
    connect(&idle_, &QTimer::timeout, this, &ScpiClient::DropIdle);
    connect(&session_, &ScpiSession::active, &idle_, qOverload<>(&QTimer::start));
    idle_.start();
    connect(socket_.get(), &QTcpSocket::disconnected, this, [this] {
        if (!ended_) {
            ended_ = true;
            session_.Close();
            emit finished(this);
        }
    });
}

ScpiClient::~ScpiClient() {
    // The socket's own signals must not reach a half-destroyed client.
    socket_->disconnect(this);
}

void ScpiClient::ReadInput() {
    if (!ended_ && socket_->bytesToWrite() <= PauseUnsentBytes) {
        session_.SetOutputFull(false);
    }
    while (!ended_ && session_.AcceptsInput() && socket_->bytesToWrite() < PauseUnsentBytes &&
           socket_->bytesAvailable() > 0) {
        session_.Receive(socket_->read(ReadBufferBytes));
        if (session_.Abusive()) {
            Drop(QStringLiteral("kept sending what is not a command"));
            return;
        }
    }
}

void ScpiClient::Send(const QByteArray& line) {
    if (ended_) {
        return;
    }
    // One answer may be large (an array of a million levels); answers piling up behind it are
    // a client that does not read.
    if (socket_->bytesToWrite() > MaxUnsentBytes) {
        Drop(QStringLiteral("does not read its answers"));
        return;
    }
    socket_->write(line);
    if (socket_->bytesToWrite() > PauseUnsentBytes) {
        session_.SetOutputFull(true);
    }
}

void ScpiClient::TellWrongToken(int attempts) {
    qCWarning(lcRemote).noquote() << "wrong token from" << peer_ << "- attempt" << attempts << "of"
                                  << ScpiSession::MaxWrongTokens;
    if (attempts >= ScpiSession::MaxWrongTokens) {
        Drop(QStringLiteral("sent a wrong token %1 times").arg(attempts));
    }
}

void ScpiClient::DropIdle() {
    // A measurement that has not ended yet is no idleness.
    if (session_.Waiting()) {
        idle_.start();
        return;
    }
    const QString seconds = QString::number(static_cast<double>(idle_.interval()) / 1000.0);
    Drop(session_.Authenticated() ? QStringLiteral("was idle for %1 s").arg(seconds)
                                  : QStringLiteral("sent no token in %1 s").arg(seconds));
}

void ScpiClient::Drop(const QString& reason) {
    if (ended_) {
        return;
    }
    ended_ = true;
    idle_.stop();
    qCWarning(lcRemote).noquote() << "closing the connection of" << peer_ << "- it" << reason;
    session_.Close();
    socket_->abort();
    // Told from a later event: Drop may run inside the session's own call.
    QMetaObject::invokeMethod(
        this, [this] { emit finished(this); }, Qt::QueuedConnection);
}
