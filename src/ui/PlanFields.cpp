#include "ui/PlanFields.h"

#include <QLocale>
#include <QStringList>

namespace {

// The plan's fields go through the same reader as its file, so the two cannot disagree about
// what a plan may be. Its lines are the fields in the window's order, so a fault's line number
// counts down the fields.
QByteArray PlanFileText(const PlanFields& fields) {
    // A line break pasted into a field would start a line of its own in the text.
    const QStringList lines{
        QStringLiteral("frequencies: ") + fields.frequencies.simplified(),
        QStringLiteral("levels: ") + fields.levels.simplified(),
        QStringLiteral("settle: %1 ms").arg(fields.settleMs),
        QStringLiteral("readings: %1").arg(fields.readingsPerPoint),
        QStringLiteral("max_level: ") +
            QString::number(fields.maxLevelDbm, 'g', QLocale::FloatingPointShortest),
    };
    return lines.join(QLatin1Char('\n')).toUtf8() + '\n';
}

// The value of `key` in a plan file's text; empty when it has none.
QString ValueOf(const QString& text, const QString& key) {
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0 && line.left(colon).trimmed() == key) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return QString();
}

} // namespace

PlanRead PlanOfFields(const PlanFields& fields) {
    return ParsePlan(PlanFileText(fields), QStringLiteral("in this window"));
}

PlanFields FieldsOfPlan(const CalibrationPlan& plan) {
    const QString text = QString::fromUtf8(PlanText(plan));
    PlanFields fields;
    fields.frequencies = ValueOf(text, QStringLiteral("frequencies"));
    fields.levels = ValueOf(text, QStringLiteral("levels"));
    fields.settleMs = static_cast<int>(plan.settle.count());
    fields.readingsPerPoint = plan.readingsPerPoint;
    fields.maxLevelDbm = plan.maxLevelDbm;
    return fields;
}
