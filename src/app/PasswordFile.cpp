#include "app/PasswordFile.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A password longer than this is not one a broker takes.
constexpr qint64 MaxPasswordBytes = 4096;

} // namespace

PasswordLookup ReadPasswordFile(const QString& path) {
    const QString shown = QFileInfo(path).absoluteFilePath();
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        return {
            {},
            QStringLiteral("cannot read the password file %1: %2").arg(shown, input.errorString())};
    }
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther;
    if (input.permissions() & others) {
        return {{},
                QStringLiteral("the password file %1 may be read or changed by other users: "
                               "make it the owner's only (chmod 600)")
                    .arg(shown)};
    }
    const QByteArray line = input.readLine(MaxPasswordBytes + 3);
    if (input.error() != QFileDevice::NoError) {
        return {
            {},
            QStringLiteral("cannot read the password file %1: %2").arg(shown, input.errorString())};
    }
    QByteArray password = line;
    while (password.endsWith('\n') || password.endsWith('\r')) {
        password.chop(1);
    }
    if (password.isEmpty()) {
        return {{}, QStringLiteral("the password file %1 holds no password").arg(shown)};
    }
    if (password.size() > MaxPasswordBytes) {
        return {{},
                QStringLiteral("the password in %1 is longer than %2 bytes")
                    .arg(shown, QString::number(MaxPasswordBytes))};
    }
    return {password, {}};
}
