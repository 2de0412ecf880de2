#include "calibration/DamagedCopy.h"

#include <QFile>

std::optional<QString> KeepDamagedCopy(const QString& name, const QDateTime& now, QString& reason) {
    const QString base =
        name + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString copy = base;
    for (int n = 2; QFile::exists(copy); ++n) {
        copy = base + QStringLiteral("-%1").arg(n);
    }
    QFile original(name);
    if (!original.copy(copy)) {
        reason = original.errorString();
        return std::nullopt;
    }
    return copy;
}
