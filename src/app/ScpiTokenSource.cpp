#include "app/ScpiTokenSource.h"

#include "remote/AccessToken.h"

#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

namespace {

ScpiTokenLookup Checked(const QByteArray& token, const QString& source) {
    if (token.isEmpty()) {
        return {std::nullopt, QStringLiteral("%1 holds no token").arg(source)};
    }
    if (!AccessToken::Acceptable(token)) {
        return {std::nullopt,
                QStringLiteral("the token in %1 is not printable ASCII of at most %2 characters")
                    .arg(source, QString::number(AccessToken::MaxBytes))};
    }
    return {token, {}};
}

} // namespace

ScpiTokenLookup FindScpiToken(const std::optional<QString>& file) {
    if (file) {
        const QString shown = QFileInfo(*file).absoluteFilePath();
        QFile input(*file);
        if (!input.open(QIODevice::ReadOnly)) {
            return {std::nullopt, QStringLiteral("cannot read the token file %1: %2")
                                      .arg(shown, input.errorString())};
        }
        // One character more than a token may have, the line's end besides: a longer line is
        // refused rather than cut.
        const QByteArray line = input.readLine(AccessToken::MaxBytes + 3);
        if (input.error() != QFileDevice::NoError) {
            return {std::nullopt, QStringLiteral("cannot read the token file %1: %2")
                                      .arg(shown, input.errorString())};
        }
        return Checked(line.trimmed(), QStringLiteral("the token file %1").arg(shown));
    }
    if (qEnvironmentVariableIsSet(ScpiTokenVariable)) {
        return Checked(qgetenv(ScpiTokenVariable).trimmed(),
                       QString::fromLatin1(ScpiTokenVariable));
    }
    return {};
}
