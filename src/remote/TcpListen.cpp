#include "remote/TcpListen.h"

bool ListenOn(QTcpServer& server, const QHostAddress& address, quint16 port, QString& error) {
    if (server.listen(address, port)) {
        return true;
    }
    error = QStringLiteral("cannot listen on %1 port %2: %3")
                .arg(address.toString(), QString::number(port), server.errorString());
    return false;
}
