#include "calibration/LossStack.h"

#include "calibration/Touchstone.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QString Hz(double frequencyHz) {
    return QString::number(frequencyHz, 'g', 12) + QStringLiteral(" Hz");
}

LossComponentMade Refused(const QString& why) {
    LossComponentMade made;
    made.error = why;
    return made;
}

// One decimal, without the "-0.0" a small negative value rounds to.
QString OneDecimal(double db) {
    const QString text = QString::number(db, 'f', 1);
    return text == QStringLiteral("-0.0") ? QStringLiteral("0.0") : text;
}

} // namespace

QString LossNameFault(const QString& untrimmed) {
    const QString name = untrimmed.trimmed();
    if (name.isEmpty()) {
        return QStringLiteral("the name is empty");
    }
    if (name.size() > LossNameMaxLength) {
        return QStringLiteral("the name is longer than %1 characters").arg(LossNameMaxLength);
    }
    if (name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r'))) {
        return QStringLiteral("the name is more than one line");
    }
    return QString();
}

LossComponentMade MakeFixedLoss(const QString& name, double lossDb) {
    LossComponentMade made;
    made.component.name = name.trimmed();
    made.component.kind = LossKind::Fixed;
    made.component.fixedDb = lossDb;
    made.error = LossNameFault(made.component.name);
    if (made.Ok() && !std::isfinite(lossDb)) {
        made.error = QStringLiteral("the loss is not a finite number");
    }
    return made;
}

LossComponentMade MakeTableLoss(const QString& name, std::vector<LossPoint> points) {
    if (const QString fault = LossNameFault(name); !fault.isEmpty()) {
        return Refused(fault);
    }
    if (points.empty()) {
        return Refused(QStringLiteral("the table has no frequencies"));
    }
    if (points.size() > static_cast<size_t>(LossTableMaxPoints)) {
        return Refused(
            QStringLiteral("the table has more than %1 frequencies").arg(LossTableMaxPoints));
    }
    for (size_t i = 0; i < points.size(); ++i) {
        const LossPoint& point = points[i];
        const QString where = QStringLiteral("table row %1: ").arg(i + 1);
        if (!std::isfinite(point.frequencyHz) || point.frequencyHz < 0.0) {
            return Refused(where + QStringLiteral("the frequency is not 0 Hz or more"));
        }
        if (!std::isfinite(point.lossDb)) {
            return Refused(where + QStringLiteral("the loss is not a finite number"));
        }
        if (i > 0 && point.frequencyHz <= points[i - 1].frequencyHz) {
            return Refused(where + QStringLiteral("the frequency %1 does not rise above %2")
                                       .arg(Hz(point.frequencyHz), Hz(points[i - 1].frequencyHz)));
        }
    }
    LossComponentMade made;
    made.component.name = name.trimmed();
    made.component.kind = LossKind::Table;
    made.component.points = std::move(points);
    return made;
}

LossComponentMade MakeTouchstoneLoss(const QString& name, const QString& path) {
    if (const QString fault = LossNameFault(name); !fault.isEmpty()) {
        return Refused(fault);
    }
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    if (!info.exists()) {
        return Refused(QStringLiteral("the Touchstone file %1 is gone").arg(absolute));
    }
    const TouchstoneRead read = ReadTouchstone(absolute);
    if (!read.Ok()) {
        return Refused(
            QStringLiteral("the Touchstone file %1 cannot be read: %2").arg(absolute, read.error));
    }
    LossComponentMade made;
    made.component.name = name.trimmed();
    made.component.kind = LossKind::Touchstone;
    made.component.path = absolute;
    made.component.points.reserve(read.points.size());
    for (const TouchstonePoint& point : read.points) {
        made.component.points.push_back({point.frequencyHz, -point.s21Db});
    }
    return made;
}

LossAtFrequency ComponentLoss(const LossComponent& component, double frequencyHz) {
    if (component.kind == LossKind::Fixed) {
        return {component.fixedDb, false};
    }
    const std::vector<LossPoint>& points = component.points;
    if (points.empty() || std::isnan(frequencyHz)) {
        return {std::numeric_limits<double>::quiet_NaN(), true};
    }
    if (frequencyHz <= points.front().frequencyHz) {
        return {points.front().lossDb, frequencyHz < points.front().frequencyHz};
    }
    if (frequencyHz >= points.back().frequencyHz) {
        return {points.back().lossDb, frequencyHz > points.back().frequencyHz};
    }
    // The first point above the frequency; the one before it is at or below it.
    const auto above =
        std::upper_bound(points.begin(), points.end(), frequencyHz,
                         [](double f, const LossPoint& point) { return f < point.frequencyHz; });
    const LossPoint& high = *above;
    const LossPoint& low = *(above - 1);
    const double fraction = (frequencyHz - low.frequencyHz) / (high.frequencyHz - low.frequencyHz);
    return {low.lossDb + fraction * (high.lossDb - low.lossDb), false};
}

LossAtFrequency TotalLoss(const LossStack& stack, double frequencyHz) {
    LossAtFrequency total;
    for (const LossComponent& component : stack.components) {
        const LossAtFrequency loss = ComponentLoss(component, frequencyHz);
        total.lossDb += loss.lossDb;
        total.outsideTable = total.outsideTable || loss.outsideTable;
    }
    return total;
}

QString DescribeLosses(const LossStack& stack, double frequencyHz) {
    const LossAtFrequency total = TotalLoss(stack, frequencyHz);
    const QString totalText = OneDecimal(total.lossDb);
    QString text = (totalText.startsWith(QLatin1Char('-')) ? QString() : QStringLiteral("+")) +
                   totalText + QStringLiteral(" dB");
    QStringList parts;
    for (const LossComponent& component : stack.components) {
        const LossAtFrequency loss = ComponentLoss(component, frequencyHz);
        QString part = OneDecimal(loss.lossDb) + QStringLiteral(" dB ") + component.name;
        if (loss.outsideTable) {
            part += QStringLiteral(" (outside its frequencies)");
        }
        parts << part;
    }
    if (!parts.isEmpty()) {
        text += QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    }
    return text;
}
