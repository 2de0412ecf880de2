#pragma once

#include <QByteArray>
#include <QString>

// A password read from the first line of a file that only its owner may read: a secret never
// travels on the command line, where every user of the machine sees it.
struct PasswordLookup {
    QByteArray password;
    // Why it was refused; empty when read.
    QString error;
};

PasswordLookup ReadPasswordFile(const QString& path);
