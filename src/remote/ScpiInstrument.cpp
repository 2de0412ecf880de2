#include "remote/ScpiInstrument.h"

#include "ports/LogCategories.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

// "5 s", "200 ms".
QString DurationText(std::chrono::milliseconds duration) {
    const qint64 ms = duration.count();
    return ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
}

QString Command(const QByteArray& command) {
    return QString::fromLatin1(command);
}

} // namespace

ScpiInstrument::ScpiInstrument(const QString& role, const InstrumentResource& resource)
    : name_(role + QLatin1Char(' ') + resource.Name()), resource_(resource) {}

ScpiInstrument::~ScpiInstrument() = default;

InstrumentStatus ScpiInstrument::Failure(const QString& what) const {
    return InstrumentStatus::Failed(name_ + QStringLiteral(": ") + what);
}

bool ScpiInstrument::IsConnected() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

bool ScpiInstrument::Enter(const QByteArray& command, InstrumentStatus& refused) {
    if (!waitingFor_.isEmpty()) {
        refused = Failure(QStringLiteral("%1 refused: still waiting on %2")
                              .arg(Command(command), Command(waitingFor_)));
        return false;
    }
    waitingFor_ = command;
    return true;
}

ScpiInstrument::WaitEnd ScpiInstrument::Wait(const std::function<bool()>& done,
                                             std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    QEventLoop loop;
    QTimer wake;
    wake.setSingleShot(true);
    QObject::connect(&wake, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTcpSocket* socket = socket_.get();
    QObject::connect(socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(socket, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(socket, &QTcpSocket::bytesWritten, &loop, &QEventLoop::quit);
    QObject::connect(socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    while (!done()) {
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            return WaitEnd::Closed;
        }
        if (deadline.hasExpired()) {
            return WaitEnd::TimedOut;
        }
        wake.start(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        loop.exec();
    }
    return WaitEnd::Done;
}

InstrumentStatus ScpiInstrument::Connect() {
    InstrumentStatus status;
    if (!Enter("connect", status)) {
        return status;
    }
    socket_ = std::make_unique<QTcpSocket>();
    // Taken as it comes, so that an answer the instrument sends just before it closes is kept.
    QObject::connect(socket_.get(), &QTcpSocket::readyRead, socket_.get(), [this] { TakeInput(); });
    qCDebug(lcRemote).noquote() << name_ << "connecting";
    socket_->connectToHost(resource_.host, resource_.port);
    const WaitEnd end = Wait([this] { return IsConnected(); }, connectTimeout_);
    Leave();
    if (end == WaitEnd::Done) {
        // Short lines, each waited on: sent at once rather than gathered.
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return InstrumentStatus::Ok();
    }
    if (end == WaitEnd::TimedOut) {
        socket_->abort();
        return Failure(
            QStringLiteral("no connection within %1").arg(DurationText(connectTimeout_)));
    }
    switch (socket_->error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return Failure(QStringLiteral("connection refused"));
    case QAbstractSocket::HostNotFoundError:
        return Failure(QStringLiteral("host %1 not found").arg(resource_.host));
    default:
        return Failure(QStringLiteral("could not connect: %1").arg(socket_->errorString()));
    }
}

void ScpiInstrument::TakeInput() {
    const QByteArray read = socket_->readAll();
    if (!collecting_) {
        return;
    }
    input_ += read;
    input_.truncate(MaxAnswerBytes + 1);
}

bool ScpiInstrument::AnswerIn() const {
    return input_.contains('\n') || input_.size() > MaxAnswerBytes;
}

InstrumentStatus ScpiInstrument::Send(const QByteArray& command) {
    if (!IsConnected()) {
        return Failure(QStringLiteral("not connected, %1 not sent").arg(Command(command)));
    }
    qCDebug(lcRemote).noquote() << name_ << "<-" << command;
    socket_->write(command + '\n');
    switch (Wait([this] { return socket_->bytesToWrite() == 0; }, answerTimeout_)) {
    case WaitEnd::Done:
        return InstrumentStatus::Ok();
    case WaitEnd::TimedOut:
        socket_->abort();
        return Failure(QStringLiteral("%1 could not be sent within %2")
                           .arg(Command(command), DurationText(answerTimeout_)));
    case WaitEnd::Closed:
        break;
    }
    return Failure(
        QStringLiteral("the connection closed before %1 was sent").arg(Command(command)));
}

InstrumentStatus ScpiInstrument::Write(const QByteArray& command) {
    InstrumentStatus status;
    if (!Enter(command, status)) {
        return status;
    }
    status = Send(command);
    Leave();
    return status;
}

InstrumentStatus ScpiInstrument::Query(const QByteArray& command, QByteArray& answer) {
    InstrumentStatus status;
    if (!Enter(command, status)) {
        return status;
    }
    answer.clear();
    input_.clear();
    if (socket_) {
        // Whatever came unasked is no answer to this command.
        socket_->readAll();
    }
    collecting_ = true;
    status = Send(command);
    const WaitEnd end =
        status.ok ? Wait([this] { return AnswerIn(); }, answerTimeout_) : WaitEnd::Closed;
    collecting_ = false;
    Leave();
    if (!status.ok) {
        return status;
    }
    const qsizetype lineEnd = input_.indexOf('\n');
    if (end == WaitEnd::Done && lineEnd >= 0) {
        answer = input_.left(lineEnd > 0 && input_[lineEnd - 1] == '\r' ? lineEnd - 1 : lineEnd);
        input_.clear();
        qCDebug(lcRemote).noquote() << name_ << "->" << answer.left(200);
        return InstrumentStatus::Ok();
    }
    input_.clear();
    switch (end) {
    case WaitEnd::Done:
        socket_->abort();
        return Failure(QStringLiteral("the answer to %1 is longer than %2 KiB")
                           .arg(Command(command), QString::number(MaxAnswerBytes / 1024)));
    case WaitEnd::TimedOut:
        socket_->abort();
        return Failure(QStringLiteral("no answer to %1 within %2")
                           .arg(Command(command), DurationText(answerTimeout_)));
    case WaitEnd::Closed:
        break;
    }
    return Failure(
        QStringLiteral("the connection closed before %1 was answered").arg(Command(command)));
}
