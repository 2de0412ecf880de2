#include "calibration/GridFile.h"

#include "calibration/FrequencyText.h"
#include "logbook/CsvLog.h"

#include <QFile>
#include <QLocale>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr int FieldCount = 5;

QString Number(double value) {
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

// A number as the file writes it: "." as decimal point, an optional exponent; never "inf" or
// "nan".
std::optional<double> ParseNumber(const QString& text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The fields of one CSV line, or why it cannot be split. Unquoted fields lose the blanks around
// them; a quoted field keeps what is between its quotes, "" standing for one quote.
std::optional<QStringList> SplitLine(const QString& line, QString& problem) {
    QStringList fields;
    qsizetype pos = 0;
    for (;;) {
        while (pos < line.size() && (line[pos] == QLatin1Char(' ') || line[pos] == '\t')) {
            ++pos;
        }
        QString field;
        if (pos < line.size() && line[pos] == QLatin1Char('"')) {
            ++pos;
            for (;;) {
                if (pos >= line.size()) {
                    problem = QStringLiteral("a quoted field is not closed");
                    return std::nullopt;
                }
                if (line[pos] == QLatin1Char('"')) {
                    if (pos + 1 < line.size() && line[pos + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                field += line[pos++];
            }
            while (pos < line.size() && (line[pos] == QLatin1Char(' ') || line[pos] == '\t')) {
                ++pos;
            }
            if (pos < line.size() && line[pos] != QLatin1Char(',')) {
                problem = QStringLiteral("text follows a closing quote");
                return std::nullopt;
            }
        } else {
            const qsizetype comma = line.indexOf(QLatin1Char(','), pos);
            const qsizetype end = comma < 0 ? line.size() : comma;
            field = line.mid(pos, end - pos).trimmed();
            pos = end;
        }
        fields << field;
        if (pos >= line.size()) {
            return fields;
        }
        ++pos; // the comma
    }
}

struct Header {
    std::optional<int> version;
    double uncertaintyDb = FrequencyGrid::DefaultUncertaintyDb;
};

// One "# key: value" line of the header; false with `problem` for a known key whose value is
// not usable.
bool ReadHeaderLine(const QString& line, Header& header, QString& problem) {
    const QString body = line.mid(1).trimmed();
    const qsizetype colon = body.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        return true;
    }
    const QString key = body.left(colon).trimmed();
    const QString value = body.mid(colon + 1).trimmed();
    if (key == QStringLiteral("version")) {
        bool ok = false;
        const int version = value.toInt(&ok);
        if (!ok || version < 1) {
            problem = QStringLiteral("the version \"%1\" is not a whole number above 0").arg(value);
            return false;
        }
        header.version = version;
    } else if (key == QStringLiteral("uncertainty_db")) {
        const std::optional<double> uncertainty = ParseNumber(value);
        if (!uncertainty) {
            problem = QStringLiteral("the uncertainty \"%1\" is not a number").arg(value);
            return false;
        }
        problem = UncertaintyProblem(*uncertainty);
        if (!problem.isEmpty()) {
            return false;
        }
        header.uncertaintyDb = *uncertainty;
    }
    return true;
}

std::optional<GridPoint> ReadPoint(const QString& line, QString& problem) {
    const std::optional<QStringList> fields = SplitLine(line, problem);
    if (!fields) {
        return std::nullopt;
    }
    if (fields->size() != FieldCount) {
        problem = QStringLiteral("%1 fields where a point has %2 (%3)")
                      .arg(fields->size())
                      .arg(FieldCount)
                      .arg(QLatin1String(GridFormat::Columns));
        return std::nullopt;
    }
    GridPoint point;
    const std::array<std::pair<double*, const char*>, 3> numbers{
        {{&point.frequencyHz, "frequency"}, {&point.levelDbm, "level"}, {&point.count, "count"}}};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::optional<double> value = ParseNumber(fields->at(static_cast<qsizetype>(i)));
        if (!value) {
            problem =
                QStringLiteral("the %1 \"%2\" is not a number")
                    .arg(QLatin1String(numbers[i].second), fields->at(static_cast<qsizetype>(i)));
            return std::nullopt;
        }
        *numbers[i].first = *value;
    }
    point.date = QDate::fromString(fields->at(3), QStringLiteral("yyyy-MM-dd"));
    if (!point.date.isValid()) {
        problem =
            QStringLiteral("the date \"%1\" is not a date written YYYY-MM-DD").arg(fields->at(3));
        return std::nullopt;
    }
    point.reference = fields->at(4);
    problem = GridPointProblem(point);
    if (!problem.isEmpty()) {
        return std::nullopt;
    }
    return point;
}

GridRead Failed(const QString& name, const QString& problem, int line = 0) {
    return {std::nullopt,
            line > 0 ? QStringLiteral("%1, line %2: %3").arg(name, QString::number(line), problem)
                     : QStringLiteral("%1: %2").arg(name, problem)};
}

} // namespace

GridRead ReadGridFile(const QString& path) {
    QFile file(path);
    QString reason;
    if (!OpenRegularFileForReading(file, reason)) {
        return Failed(path, QStringLiteral("cannot be opened (%1)").arg(reason));
    }
    return ReadGrid(file, path);
}

GridRead ReadGrid(QIODevice& device, const QString& name) {
    const QByteArray bytes = device.read(MaxGridFileBytes + 1);
    if (bytes.size() > MaxGridFileBytes) {
        return Failed(name, QStringLiteral("the file is larger than %1 MiB, more than any "
                                           "frequency calibration needs")
                                .arg(MaxGridFileBytes / (1024 * 1024)));
    }
    const QString magic = QStringLiteral("# format: ") + QLatin1String(GridFormat::Name);
    Header header;
    bool inData = false;
    std::vector<GridPoint> points;
    std::vector<int> lineOf;
    int number = 0;
    for (QByteArrayView rest(bytes); !rest.isEmpty();) {
        ++number;
        const qsizetype end = rest.indexOf('\n');
        QByteArrayView raw = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        if (raw.endsWith('\r')) {
            raw.chop(1);
        }
        if (raw.size() > MaxGridLineBytes) {
            return Failed(name,
                          QStringLiteral("the line is longer than %1 bytes").arg(MaxGridLineBytes),
                          number);
        }
        const QString line = QString::fromUtf8(raw).trimmed();
        if (number == 1) {
            if (line != magic) {
                return Failed(name,
                              QStringLiteral("this is not a frequency calibration file: its first "
                                             "line must be \"%1\"")
                                  .arg(magic),
                              number);
            }
            continue;
        }
        if (line.isEmpty()) {
            continue;
        }
        if (line.startsWith(QLatin1Char('#'))) {
            QString problem;
            if (!inData && !ReadHeaderLine(line, header, problem)) {
                return Failed(name, problem, number);
            }
            continue;
        }
        if (!inData) {
            if (line != QLatin1String(GridFormat::Columns)) {
                return Failed(name,
                              QStringLiteral("the header must end in the column line \"%1\"")
                                  .arg(QLatin1String(GridFormat::Columns)),
                              number);
            }
            if (!header.version) {
                return Failed(name, QStringLiteral("the header gives no \"# version:\""), number);
            }
            if (*header.version > GridFormat::Version) {
                return Failed(name,
                              QStringLiteral("the file is written in version %1 of the format; "
                                             "this Wattline reads version %2")
                                  .arg(*header.version)
                                  .arg(GridFormat::Version),
                              number);
            }
            inData = true;
            continue;
        }
        constexpr std::size_t MaxPoints = static_cast<std::size_t>(FrequencyGrid::MaxFrequencies) *
                                          FrequencyGrid::MaxPointsPerFrequency;
        if (points.size() >= MaxPoints) {
            return Failed(name, QStringLiteral("more than %1 points").arg(MaxPoints), number);
        }
        QString problem;
        const std::optional<GridPoint> point = ReadPoint(line, problem);
        if (!point) {
            return Failed(name, problem, number);
        }
        points.push_back(*point);
        lineOf.push_back(number);
    }
    if (number == 0) {
        return Failed(name, QStringLiteral("the file is empty"));
    }
    if (!inData) {
        return Failed(name, QStringLiteral("the file ends before the column line \"%1\"")
                                .arg(QLatin1String(GridFormat::Columns)));
    }
    GridBuild built = BuildGrid(points, header.uncertaintyDb);
    if (!built.grid) {
        return Failed(name, built.problem, built.pointIndex ? lineOf.at(*built.pointIndex) : 0);
    }
    return {std::move(built.grid), QString()};
}

QByteArray GridFileText(const FrequencyGrid& grid, const QStringList& comments) {
    QByteArray text;
    text += "# format: ";
    text += GridFormat::Name;
    text += "\n# version: " + QByteArray::number(GridFormat::Version) + '\n';
    text += "# uncertainty_db: " + Number(grid.uncertaintyDb).toUtf8() + '\n';
    for (const QString& comment : comments) {
        // A comment of several lines stays a comment on each of them.
        for (const QString& line : comment.split(QLatin1Char('\n'))) {
            text += ("# " + line).toUtf8().trimmed() + '\n';
        }
    }
    text += GridFormat::Columns;
    text += '\n';
    for (const GridFrequency& frequency : grid.frequencies) {
        for (const GridPoint& point : frequency.points) {
            text += FrequencyToText(point.frequencyHz).toUtf8() + ',' +
                    Number(point.levelDbm).toUtf8() + ',' + Number(point.count).toUtf8() + ',' +
                    point.date.toString(QStringLiteral("yyyy-MM-dd")).toUtf8() + ',' +
                    CsvLog::Field(point.reference) + '\n';
        }
    }
    return text;
}

CalWriteResult WriteGridFile(const QString& path, const FrequencyGrid& grid,
                             const QStringList& comments) {
    return WriteWholeFile(path, GridFileText(grid, comments));
}
