#pragma once

#include "publish/IntervalStatistics.h"

#include <QByteArray>
#include <QString>

// The topics and payloads one meter publishes under its prefix (wattline/sim): an interval
// summary on <prefix>/reading, online/offline retained on <prefix>/status, and the Home Assistant
// discovery configuration of a level sensor (dBm) and a power sensor (W).
namespace MqttMessages {

inline const QByteArray Online = QByteArrayLiteral("online");
inline const QByteArray Offline = QByteArrayLiteral("offline");

QByteArray ReadingTopic(const QString& prefix);
QByteArray StatusTopic(const QString& prefix);

// The summary as one JSON object: levels in dBm with the offset added, the mean's power in W,
// null for what the interval did not measure.
QByteArray ReadingPayload(const IntervalSummary& summary);

// What Home Assistant reads under homeassistant/sensor/: one retained configuration per sensor.
struct Discovery {
    QByteArray topic;
    QByteArray payload;
};
Discovery LevelSensor(const QString& prefix);
Discovery PowerSensor(const QString& prefix);

} // namespace MqttMessages
