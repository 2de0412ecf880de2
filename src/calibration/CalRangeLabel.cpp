#include "calibration/CalRangeLabel.h"

QString CalRangeLabel(int range, const QString& name) {
    const QString plain = QStringLiteral("Range %1").arg(range);
    const QString own = name.trimmed();
    if (own.isEmpty() || own == plain) {
        return plain;
    }
    return plain + QStringLiteral(" (") + own + QLatin1Char(')');
}
