#pragma once

#include "publish/MqttSettings.h"
#include "publish/OutgoingQueue.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>

struct mosquitto;

// A connection to an MQTT broker through libmosquitto, whose own thread does the network work
// and reconnects with a growing delay, so that publishing never waits on the broker. Messages go
// through a bounded queue while the broker is away. On connecting, the status topic says online
// (retained) and the fixed retained messages (discovery) are sent again; the broker says offline
// for us when the connection is lost without a goodbye.
class MqttPublisher : public QObject {
    Q_OBJECT
public:
    // Messages kept while the broker is away: several minutes of one-second intervals.
    static constexpr std::size_t QueueCapacity = 600;

    MqttPublisher(const MqttSettings& settings, const QByteArray& statusTopic,
                  QList<OutgoingMessage> onConnect, QObject* parent = nullptr);
    ~MqttPublisher() override;

    // Starts connecting in the background; false with `error` when the client cannot be set up
    // (a CA file that does not load, a host that cannot be looked up). A broker that is not up
    // yet is not an error: it is tried again.
    bool Start(QString& error);
    // Queues the message and sends what the queue holds when connected.
    void Publish(OutgoingMessage message);
    // Says offline, disconnects and ends the network thread, waiting at most a second.
    void Stop();

    bool Connected() const { return connected_.load(); }
    qint64 Dropped() const { return queue_.Dropped(); }
    std::size_t Queued() const { return queue_.Size(); }

signals:
    // The broker took the connection, or it was lost (`why` says why).
    void connectionChanged(bool connected, const QString& why);
    // The queue dropped its first message of this run.
    void droppingStarted();

private:
    static void OnConnect(mosquitto* client, void* self, int result);
    static void OnDisconnect(mosquitto* client, void* self, int result);
    void Drain();

    MqttSettings settings_;
    QByteArray statusTopic_;
    QList<OutgoingMessage> onConnect_;
    mosquitto* client_ = nullptr;
    bool looping_ = false;
    OutgoingQueue queue_{QueueCapacity};
    std::atomic<bool> connected_{false};
    std::atomic<bool> disconnected_{false};
};
