#include "calibration/CalibrationPlan.h"

#include "calibration/CalFileAccess.h"
#include "calibration/FrequencyGrid.h"
#include "calibration/FrequencyText.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 MaxPlanBytes = 64 * 1024;
constexpr std::chrono::milliseconds DefaultSettle{20};
constexpr int DefaultReadings = 1000;

std::optional<double> ParseNumber(const QString& text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// A level as a user writes it: "-20", "-20 dBm", "+3.5dBm".
std::optional<double> ParseLevel(const QString& text) {
    QString number = text.trimmed();
    if (number.endsWith(QLatin1String("dbm"), Qt::CaseInsensitive)) {
        number.chop(3);
    }
    const std::optional<double> level = ParseNumber(number);
    if (!level || *level < FrequencyGrid::MinLevelDbm || *level > FrequencyGrid::MaxLevelDbm) {
        return std::nullopt;
    }
    return level;
}

std::optional<std::chrono::milliseconds> ParseSettle(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^\\s*([0-9.]+)\\s*(ms|s)?\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const std::optional<double> number = ParseNumber(match.captured(1));
    if (!number) {
        return std::nullopt;
    }
    const double ms = match.captured(2).compare(QLatin1String("s"), Qt::CaseInsensitive) == 0
                          ? *number * 1000.0
                          : *number;
    if (ms < 0.0 || ms > double(CalibrationPlan::MaxSettle.count())) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(std::llround(ms));
}

QString NumberText(double value) {
    return QLocale::c().toString(value, 'g', 12);
}

// "FROM to TO step STEP" when the values are evenly spaced, otherwise the list.
QString SpanText(const std::vector<double>& values, QString (*format)(double)) {
    if (values.size() >= 3) {
        const double step = values[1] - values[0];
        bool even = step > 0.0;
        for (std::size_t i = 1; even && i < values.size(); ++i) {
            even = std::abs(values[i] - (values[0] + double(i) * step)) <= step * 1e-9;
        }
        if (even) {
            return QStringLiteral("%1 to %2 step %3")
                .arg(format(values.front()), format(values.back()), format(step));
        }
    }
    QStringList items;
    for (double value : values) {
        items << format(value);
    }
    return items.join(QLatin1String(", "));
}

PlanRead Refused(const QString& name, int line, const QString& what) {
    PlanRead read;
    read.error = line > 0 ? QStringLiteral("The calibration plan %1, line %2: %3.")
                                .arg(name, QString::number(line), what)
                          : QStringLiteral("The calibration plan %1: %2.").arg(name, what);
    return read;
}

} // namespace

std::optional<std::vector<double>> ParseValueSpan(const QString& text,
                                                  std::optional<double> (*parse)(const QString&),
                                                  std::size_t maxCount, QString& problem) {
    static const QRegularExpression span(QStringLiteral("^(.+?)\\s+to\\s+(.+?)\\s+step\\s+(.+)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    std::vector<double> values;
    const QRegularExpressionMatch match = span.match(text.trimmed());
    if (match.hasMatch()) {
        const std::optional<double> from = parse(match.captured(1));
        const std::optional<double> to = parse(match.captured(2));
        // A step of a negative level reads as a level; it must still be positive.
        const std::optional<double> step = parse(match.captured(3));
        if (!from || !to || !step) {
            problem = QStringLiteral("\"%1\" is not FROM to TO step STEP").arg(text.trimmed());
            return std::nullopt;
        }
        if (*step <= 0.0 || *to < *from) {
            problem = QStringLiteral("\"%1\" needs a positive step from a lower to a higher value")
                          .arg(text.trimmed());
            return std::nullopt;
        }
        const double steps = std::floor((*to - *from) / *step + 1e-6);
        if (steps + 1.0 > double(maxCount)) {
            problem = QStringLiteral("\"%1\" gives more than %2 values")
                          .arg(text.trimmed(), QString::number(maxCount));
            return std::nullopt;
        }
        for (int i = 0; i <= int(steps); ++i) {
            // Each value as it is written back (12 digits), TO itself when the steps reach it:
            // -3.4 to -0.4 step 1 ends at -0.4, not a hair above a max_level of -0.4.
            const double value = *from + double(i) * *step;
            values.push_back(std::abs(value - *to) <= *step * 1e-6
                                 ? *to
                                 : QLocale::c().toDouble(NumberText(value)));
        }
        return values;
    }
    const QStringList items = text.split(QLatin1Char(','));
    if (qsizetype(maxCount) < items.size()) {
        problem = QStringLiteral("more than %1 values").arg(maxCount);
        return std::nullopt;
    }
    for (const QString& item : items) {
        const std::optional<double> value = parse(item);
        if (!value) {
            problem = QStringLiteral("\"%1\" is not a value here").arg(item.trimmed());
            return std::nullopt;
        }
        values.push_back(*value);
    }
    std::sort(values.begin(), values.end());
    if (std::adjacent_find(values.begin(), values.end()) != values.end()) {
        problem = QStringLiteral("\"%1\" holds a value twice").arg(text.trimmed());
        return std::nullopt;
    }
    return values;
}

PlanRead ParsePlan(const QByteArray& text, const QString& name) {
    CalibrationPlan plan;
    plan.settle = DefaultSettle;
    plan.readingsPerPoint = DefaultReadings;
    std::optional<double> maxLevel;
    bool haveFrequencies = false;
    bool haveLevels = false;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const int lineNumber = int(index) + 1;
        const QString line = QString::fromUtf8(lines[index]).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0) {
            return Refused(name, lineNumber,
                           QStringLiteral("\"%1\" is not \"key: value\"").arg(line));
        }
        const QString key = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1).trimmed();
        QString problem;
        if (key == QLatin1String("frequencies")) {
            const auto values =
                ParseValueSpan(value, &ParseFrequency, CalibrationPlan::MaxFrequencies, problem);
            if (!values) {
                return Refused(name, lineNumber, QStringLiteral("frequencies: %1").arg(problem));
            }
            plan.frequenciesHz = *values;
            haveFrequencies = true;
        } else if (key == QLatin1String("levels")) {
            const auto values =
                ParseValueSpan(value, &ParseLevel, CalibrationPlan::MaxLevels, problem);
            if (!values) {
                return Refused(name, lineNumber, QStringLiteral("levels: %1").arg(problem));
            }
            plan.levelsDbm = *values;
            haveLevels = true;
        } else if (key == QLatin1String("settle")) {
            const auto settle = ParseSettle(value);
            if (!settle) {
                return Refused(
                    name, lineNumber,
                    QStringLiteral("settle: \"%1\" is not a time from 0 to %2 s")
                        .arg(value, QString::number(CalibrationPlan::MaxSettle.count() / 1000)));
            }
            plan.settle = *settle;
        } else if (key == QLatin1String("readings")) {
            bool ok = false;
            const int readings = value.toInt(&ok);
            if (!ok || readings < 1 || readings > CalibrationPlan::MaxReadingsPerPoint) {
                return Refused(
                    name, lineNumber,
                    QStringLiteral("readings: \"%1\" is not a whole number from 1 to %2")
                        .arg(value, QString::number(CalibrationPlan::MaxReadingsPerPoint)));
            }
            plan.readingsPerPoint = readings;
        } else if (key == QLatin1String("max_level")) {
            maxLevel = ParseLevel(value);
            if (!maxLevel) {
                return Refused(
                    name, lineNumber,
                    QStringLiteral("max_level: \"%1\" is not a level in dBm").arg(value));
            }
        } else {
            return Refused(name, lineNumber, QStringLiteral("\"%1\" is no key of a plan").arg(key));
        }
    }
    if (!haveFrequencies) {
        return Refused(name, 0, QStringLiteral("it names no frequencies"));
    }
    if (!haveLevels) {
        return Refused(name, 0, QStringLiteral("it names no levels"));
    }
    plan.maxLevelDbm = maxLevel.value_or(plan.levelsDbm.back());
    if (plan.levelsDbm.back() > plan.maxLevelDbm) {
        return Refused(name, 0,
                       QStringLiteral("its levels reach %1 dBm, above its max_level of %2 dBm")
                           .arg(NumberText(plan.levelsDbm.back()), NumberText(plan.maxLevelDbm)));
    }
    if (plan.levelsDbm.size() < std::size_t(FrequencyGrid::MinPointsPerFrequency)) {
        return Refused(name, 0, QStringLiteral("it needs at least two levels"));
    }
    PlanRead read;
    read.plan = plan;
    return read;
}

PlanRead ReadPlanFile(const QString& path) {
    QFile file(path);
    QString reason;
    if (!OpenRegularFileForReading(file, reason)) {
        return Refused(path, 0, QStringLiteral("cannot be opened (%1)").arg(reason));
    }
    if (file.size() > MaxPlanBytes) {
        return Refused(path, 0, QStringLiteral("is larger than %1 KiB").arg(MaxPlanBytes / 1024));
    }
    const QByteArray text = file.read(MaxPlanBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        return Refused(path, 0, QStringLiteral("cannot be read (%1)").arg(file.errorString()));
    }
    return ParsePlan(text, path);
}

QByteArray PlanText(const CalibrationPlan& plan) {
    QString text = QStringLiteral("# Wattline calibration plan\n");
    text += QStringLiteral("frequencies: %1\n").arg(SpanText(plan.frequenciesHz, &FormatFrequency));
    text += QStringLiteral("levels: %1\n").arg(SpanText(plan.levelsDbm, &NumberText));
    text += QStringLiteral("settle: %1 ms\n").arg(plan.settle.count());
    text += QStringLiteral("readings: %1\n").arg(plan.readingsPerPoint);
    text += QStringLiteral("max_level: %1\n").arg(NumberText(plan.maxLevelDbm));
    return text.toUtf8();
}
