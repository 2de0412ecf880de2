#pragma once

#include <QHostAddress>
#include <QString>
#include <QTcpServer>

// Starts `server` listening; false with `error` naming the address, the port and why (a port in
// use, no such address) for the user.
bool ListenOn(QTcpServer& server, const QHostAddress& address, quint16 port, QString& error);
