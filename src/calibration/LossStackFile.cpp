#include "calibration/LossStackFile.h"

#include "calibration/CalFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString FormatName = QStringLiteral("Wattline loss stack");

QString KindName(LossKind kind) {
    switch (kind) {
    case LossKind::Fixed:
        return QStringLiteral("fixed");
    case LossKind::Table:
        return QStringLiteral("table");
    case LossKind::Touchstone:
        return QStringLiteral("touchstone");
    }
    return QString();
}

QJsonObject ComponentObject(const LossComponent& component) {
    QJsonObject object;
    object.insert(QStringLiteral("kind"), KindName(component.kind));
    object.insert(QStringLiteral("name"), component.name);
    switch (component.kind) {
    case LossKind::Fixed:
        object.insert(QStringLiteral("lossDb"), component.fixedDb);
        break;
    case LossKind::Table: {
        QJsonArray points;
        for (const LossPoint& point : component.points) {
            points.append(QJsonObject{{QStringLiteral("frequencyHz"), point.frequencyHz},
                                      {QStringLiteral("lossDb"), point.lossDb}});
        }
        object.insert(QStringLiteral("points"), points);
        break;
    }
    case LossKind::Touchstone:
        object.insert(QStringLiteral("path"), component.path);
        break;
    }
    return object;
}

LossStackRead Failed(const QString& why) {
    LossStackRead read;
    read.error = why;
    return read;
}

// The table's points; empty, with `error` filled in, when a point is not two numbers.
std::vector<LossPoint> TablePoints(const QJsonValue& value, QString& error) {
    if (!value.isArray()) {
        error = QStringLiteral("\"points\" is not a list");
        return {};
    }
    const QJsonArray array = value.toArray();
    if (array.size() > LossTableMaxPoints) {
        error = QStringLiteral("the table has more than %1 frequencies").arg(LossTableMaxPoints);
        return {};
    }
    std::vector<LossPoint> points;
    points.reserve(static_cast<size_t>(array.size()));
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonObject point = array.at(i).toObject();
        const QJsonValue frequency = point.value(QStringLiteral("frequencyHz"));
        const QJsonValue loss = point.value(QStringLiteral("lossDb"));
        if (!frequency.isDouble() || !loss.isDouble()) {
            error = QStringLiteral("table row %1 is not a \"frequencyHz\" and a \"lossDb\" number")
                        .arg(i + 1);
            return {};
        }
        points.push_back({frequency.toDouble(), loss.toDouble()});
    }
    return points;
}

LossComponentMade ParseComponent(const QJsonObject& object) {
    LossComponentMade made;
    const QJsonValue name = object.value(QStringLiteral("name"));
    if (!name.isString()) {
        made.error = QStringLiteral("it has no \"name\"");
        return made;
    }
    const QString kind = object.value(QStringLiteral("kind")).toString();
    if (kind == KindName(LossKind::Fixed)) {
        const QJsonValue loss = object.value(QStringLiteral("lossDb"));
        if (!loss.isDouble()) {
            made.error = QStringLiteral("its \"lossDb\" is not a number");
            return made;
        }
        return MakeFixedLoss(name.toString(), loss.toDouble());
    }
    if (kind == KindName(LossKind::Table)) {
        std::vector<LossPoint> points =
            TablePoints(object.value(QStringLiteral("points")), made.error);
        return made.Ok() ? MakeTableLoss(name.toString(), std::move(points)) : made;
    }
    if (kind == KindName(LossKind::Touchstone)) {
        const QString path = object.value(QStringLiteral("path")).toString();
        if (!QDir::isAbsolutePath(path)) {
            made.error = QStringLiteral("its \"path\" is not an absolute path");
            return made;
        }
        return MakeTouchstoneLoss(name.toString(), path);
    }
    made.error = QStringLiteral("its \"kind\" is not \"fixed\", \"table\" or \"touchstone\"");
    return made;
}

int LineOf(const QByteArray& text, qsizetype offset) {
    return static_cast<int>(text.first(std::clamp<qsizetype>(offset, 0, text.size())).count('\n')) +
           1;
}

} // namespace

QString DefaultLossStackPath() {
    return QDir(CalFolder()).filePath(QStringLiteral("Losses.json"));
}

QByteArray LossStackText(const LossStack& stack) {
    QJsonArray components;
    for (const LossComponent& component : stack.components) {
        components.append(ComponentObject(component));
    }
    const QJsonObject root{{QStringLiteral("format"), FormatName},
                           {QStringLiteral("version"), LossStackFileVersion},
                           {QStringLiteral("components"), components}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

LossStackRead ParseLossStack(const QByteArray& text) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return Failed(QStringLiteral("line %1: %2")
                          .arg(LineOf(text, parseError.offset))
                          .arg(parseError.errorString()));
    }
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toString() != FormatName) {
        return Failed(
            QStringLiteral("it is not a loss stack: its \"format\" is not \"%1\"").arg(FormatName));
    }
    const QJsonValue version = root.value(QStringLiteral("version"));
    if (version.toInt(0) != LossStackFileVersion || version.toDouble() != LossStackFileVersion) {
        return Failed(QStringLiteral("its version is %1; this program reads version %2")
                          .arg(version.isDouble() ? QString::number(version.toDouble())
                                                  : QStringLiteral("missing"))
                          .arg(LossStackFileVersion));
    }
    const QJsonValue components = root.value(QStringLiteral("components"));
    if (!components.isArray()) {
        return Failed(QStringLiteral("its \"components\" is not a list"));
    }
    const QJsonArray array = components.toArray();
    if (array.size() > LossStackMaxComponents) {
        return Failed(QStringLiteral("it has more than %1 components").arg(LossStackMaxComponents));
    }
    LossStackRead read;
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonObject object = array.at(i).toObject();
        const LossComponentMade made = ParseComponent(object);
        if (!made.Ok()) {
            const QString name = object.value(QStringLiteral("name")).toString().left(40);
            return Failed(
                QStringLiteral("component %1%2: %3")
                    .arg(i + 1)
                    .arg(name.isEmpty() ? QString() : QStringLiteral(" (\"%1\")").arg(name),
                         made.error));
        }
        read.stack.components.push_back(made.component);
    }
    return read;
}

LossStackRead ReadLossStack(const QString& path) {
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        return Failed(QStringLiteral("it is not a regular file"));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Failed(file.errorString());
    }
    const QByteArray text = file.read(LossStackMaxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        return Failed(file.errorString());
    }
    if (text.size() > LossStackMaxBytes) {
        return Failed(QStringLiteral("the file is larger than %1 MiB")
                          .arg(LossStackMaxBytes / (1024 * 1024)));
    }
    return ParseLossStack(text);
}

QString LossStackReadFailure(const QString& path, const QString& error) {
    return QStringLiteral("The losses in %1 cannot be read: %2.")
        .arg(QDir::toNativeSeparators(path), error);
}

FileWriteResult WriteLossStack(const QString& path, const LossStack& stack) {
    return WriteWholeFile(path, LossStackText(stack));
}
