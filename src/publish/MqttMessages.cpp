#include "publish/MqttMessages.h"

#include "measure/Power.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

template <typename T> QJsonValue OrNull(const std::optional<T>& value) {
    return value ? QJsonValue(static_cast<double>(*value)) : QJsonValue(QJsonValue::Null);
}

// The prefix as a Home Assistant object id: letters, digits and underscores.
QString ObjectId(const QString& prefix) {
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_]"));
    return QString(prefix).replace(other, QStringLiteral("_"));
}

MqttMessages::Discovery Sensor(const QString& prefix, const QString& kind, const QString& name,
                               const QString& unit, const QString& deviceClass,
                               const QString& valueTemplate) {
    const QString id = ObjectId(prefix);
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{id}},
        {QStringLiteral("name"), QStringLiteral("Wattline ") + prefix},
        {QStringLiteral("manufacturer"), QStringLiteral("Wattline")},
        {QStringLiteral("model"), QStringLiteral("RF power meter")},
        {QStringLiteral("sw_version"), QStringLiteral(WATTLINE_VERSION)},
    };
    const QJsonObject config{
        {QStringLiteral("name"), name},
        {QStringLiteral("unique_id"), id + QLatin1Char('_') + kind},
        {QStringLiteral("state_topic"), QString::fromUtf8(MqttMessages::ReadingTopic(prefix))},
        {QStringLiteral("value_template"), valueTemplate},
        {QStringLiteral("unit_of_measurement"), unit},
        {QStringLiteral("device_class"), deviceClass},
        {QStringLiteral("state_class"), QStringLiteral("measurement")},
        {QStringLiteral("availability_topic"),
         QString::fromUtf8(MqttMessages::StatusTopic(prefix))},
        {QStringLiteral("payload_available"), QString::fromUtf8(MqttMessages::Online)},
        {QStringLiteral("payload_not_available"), QString::fromUtf8(MqttMessages::Offline)},
        {QStringLiteral("device"), device},
    };
    return {QStringLiteral("homeassistant/sensor/%1/%2/config").arg(id, kind).toUtf8(),
            QJsonDocument(config).toJson(QJsonDocument::Compact)};
}

} // namespace

namespace MqttMessages {

QByteArray ReadingTopic(const QString& prefix) {
    return (prefix + QStringLiteral("/reading")).toUtf8();
}

QByteArray StatusTopic(const QString& prefix) {
    return (prefix + QStringLiteral("/status")).toUtf8();
}

QByteArray ReadingPayload(const IntervalSummary& summary) {
    const QJsonObject flags{
        {QStringLiteral("over_range"), summary.overRange},
        {QStringLiteral("under_range"), summary.underRange},
        {QStringLiteral("outside_calibration"), summary.outsideCalibration},
    };
    const QJsonObject message{
        {QStringLiteral("time"),
         QDateTime::fromMSecsSinceEpoch(summary.endUs / 1000, Qt::UTC).toString(Qt::ISODateWithMs)},
        {QStringLiteral("readings"), summary.readings},
        {QStringLiteral("failures"), summary.failures},
        {QStringLiteral("misses"), summary.misses},
        {QStringLiteral("unit"), QStringLiteral("dBm")},
        {QStringLiteral("last"), OrNull(summary.lastDbm)},
        {QStringLiteral("min"), OrNull(summary.minDbm)},
        {QStringLiteral("max"), OrNull(summary.maxDbm)},
        {QStringLiteral("mean"), OrNull(summary.meanDbm)},
        {QStringLiteral("power_w"),
         summary.meanDbm ? QJsonValue(DbmToWatts(*summary.meanDbm)) : QJsonValue()},
        {QStringLiteral("offset_db"), OrNull(summary.offsetDb)},
        {QStringLiteral("frequency_hz"), OrNull(summary.frequencyHz)},
        {QStringLiteral("uncertainty_db"), OrNull(summary.uncertaintyDb)},
        {QStringLiteral("range"), OrNull(summary.range)},
        {QStringLiteral("flags"), flags},
    };
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

Discovery LevelSensor(const QString& prefix) {
    return Sensor(prefix, QStringLiteral("level"), QStringLiteral("RF level"),
                  QStringLiteral("dBm"), QStringLiteral("signal_strength"),
                  QStringLiteral("{{ value_json.mean }}"));
}

Discovery PowerSensor(const QString& prefix) {
    return Sensor(prefix, QStringLiteral("power"), QStringLiteral("RF power"), QStringLiteral("W"),
                  QStringLiteral("power"), QStringLiteral("{{ value_json.power_w }}"));
}

} // namespace MqttMessages
