#include "remote/ScpiClient.h"

#include "ports/LogCategories.h"

ScpiClient::ScpiClient(std::unique_ptr<QTcpSocket> socket, RemoteInstrument& instrument)
    : socket_(std::move(socket)),
      session_(instrument, [this](const QByteArray& line) { Send(line); }) {
    peer_ = QStringLiteral("%1:%2").arg(socket_->peerAddress().toString()).arg(socket_->peerPort());
    socket_->setReadBufferSize(ReadBufferBytes);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A client that vanished without closing (a machine switched off) gives its place back once
    // the system notices, instead of holding one of the few places for good.
    socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    connect(socket_.get(), &QTcpSocket::readyRead, this, &ScpiClient::ReadInput);
    connect(socket_.get(), &QTcpSocket::bytesWritten, this, &ScpiClient::ReadInput);
    connect(&session_, &ScpiSession::readyForInput, this, &ScpiClient::ReadInput);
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
    while (!ended_ && session_.AcceptsInput() && socket_->bytesToWrite() < PauseUnsentBytes &&
           socket_->bytesAvailable() > 0) {
        session_.Receive(socket_->read(ReadBufferBytes));
        if (session_.Abusive()) {
            Drop("kept sending what is not a command");
            return;
        }
    }
}

void ScpiClient::Send(const QByteArray& line) {
    if (ended_) {
        return;
    }
    socket_->write(line);
    if (socket_->bytesToWrite() > MaxUnsentBytes) {
        Drop("does not read its answers");
    }
}

void ScpiClient::Drop(const char* reason) {
    if (ended_) {
        return;
    }
    ended_ = true;
    qCWarning(lcRemote).noquote() << "closing the connection of" << peer_ << "- it" << reason;
    session_.Close();
    socket_->abort();
    // Told from a later event: Drop may run inside the session's own call.
    QMetaObject::invokeMethod(
        this, [this] { emit finished(this); }, Qt::QueuedConnection);
}
