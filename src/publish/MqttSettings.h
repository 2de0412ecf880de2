#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// Where and how the readings go to an MQTT broker.
struct MqttSettings {
    static constexpr quint16 PlainPort = 1883;
    static constexpr quint16 TlsPort = 8883;
    static constexpr qint64 DefaultIntervalMs = 1000;

    QString host;
    // Empty: PlainPort, or TlsPort with a CA file.
    std::optional<quint16> port;
    // Empty: one made from the topic prefix and the process id.
    QString clientId;
    QString user;
    // Read from a file; never shown nor logged.
    QByteArray password;
    // With a CA file the connection is TLS, the broker checked against it.
    QString caFile;
    // Empty: wattline/<meter>.
    QString topicPrefix;
    qint64 intervalMs = DefaultIntervalMs;

    quint16 Port() const { return port.value_or(caFile.isEmpty() ? PlainPort : TlsPort); }
};
