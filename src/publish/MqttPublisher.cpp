#include "publish/MqttPublisher.h"

#include "publish/MqttMessages.h"

#include <QDeadlineTimer>
#include <QThread>

#include <mosquitto.h>

#include <mutex>
#include <utility>

namespace {

constexpr int KeepAliveSeconds = 10;
// Reconnect after 1 s, then 1 s later each time, up to 10 s while the broker stays away.
constexpr unsigned ReconnectFirstSeconds = 1;
constexpr unsigned ReconnectMaxSeconds = 10;
constexpr int StopWaitMs = 1000;
constexpr int StatusQos = 1;

void InitialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QString Why(int result) {
    return QString::fromUtf8(mosquitto_strerror(result));
}

} // namespace

MqttPublisher::MqttPublisher(const MqttSettings& settings, const QByteArray& statusTopic,
                             QList<OutgoingMessage> onConnect, QObject* parent)
    : QObject(parent), settings_(settings), statusTopic_(statusTopic),
      onConnect_(std::move(onConnect)) {}

MqttPublisher::~MqttPublisher() {
    Stop();
}

bool MqttPublisher::Start(QString& error) {
    InitialiseLibrary();
    const QByteArray clientId = settings_.clientId.toUtf8();
    client_ = mosquitto_new(clientId.constData(), true, this);
    if (client_ == nullptr) {
        error = QStringLiteral("the MQTT client could not be made");
        return false;
    }
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(client_, &MqttPublisher::OnConnect);
    mosquitto_disconnect_callback_set(client_, &MqttPublisher::OnDisconnect);
    mosquitto_reconnect_delay_set(client_, ReconnectFirstSeconds, ReconnectMaxSeconds, false);
    int result = mosquitto_will_set(client_, statusTopic_.constData(),
                                    static_cast<int>(MqttMessages::Offline.size()),
                                    MqttMessages::Offline.constData(), StatusQos, true);
    if (result == MOSQ_ERR_SUCCESS && !settings_.user.isEmpty()) {
        result = mosquitto_username_pw_set(
            client_, settings_.user.toUtf8().constData(),
            settings_.password.isEmpty() ? nullptr : settings_.password.constData());
    }
    if (result != MOSQ_ERR_SUCCESS) {
        error = QStringLiteral("the MQTT client could not be set up: ") + Why(result);
        return false;
    }
    if (!settings_.caFile.isEmpty()) {
        result = mosquitto_tls_set(client_, settings_.caFile.toLocal8Bit().constData(), nullptr,
                                   nullptr, nullptr, nullptr);
        if (result != MOSQ_ERR_SUCCESS) {
            error = QStringLiteral("the CA file %1 cannot be used for MQTT: %2")
                        .arg(settings_.caFile, Why(result));
            return false;
        }
    }
    // The network thread first: started after a refused first attempt it would not try again.
    result = mosquitto_loop_start(client_);
    if (result != MOSQ_ERR_SUCCESS) {
        error = QStringLiteral("the MQTT network thread did not start: ") + Why(result);
        return false;
    }
    looping_ = true;
    result = mosquitto_connect_async(client_, settings_.host.toUtf8().constData(), settings_.Port(),
                                     KeepAliveSeconds);
    // A broker not listening yet is tried again by the network thread; a name that does not
    // resolve is the user's to fix.
    if (result == MOSQ_ERR_EAI || result == MOSQ_ERR_INVAL) {
        error =
            QStringLiteral("cannot reach the MQTT broker %1: %2").arg(settings_.host, Why(result));
        return false;
    }
    return true;
}

void MqttPublisher::Publish(OutgoingMessage message) {
    const bool wasDropping = queue_.Dropped() > 0;
    queue_.Push(std::move(message));
    if (!wasDropping && queue_.Dropped() > 0) {
        emit droppingStarted();
    }
    Drain();
}

void MqttPublisher::Drain() {
    while (client_ != nullptr && connected_.load() && !queue_.Empty()) {
        const OutgoingMessage& next = queue_.Front();
        // With the network thread running this only hands the message over.
        const int result = mosquitto_publish(client_, nullptr, next.topic.constData(),
                                             static_cast<int>(next.payload.size()),
                                             next.payload.constData(), 0, next.retain);
        if (result == MOSQ_ERR_NO_CONN || result == MOSQ_ERR_NOMEM) {
            return;
        }
        // Any other refusal (a payload the broker would not take) is not retried.
        queue_.Pop();
    }
}

void MqttPublisher::Stop() {
    if (client_ == nullptr) {
        return;
    }
    if (looping_) {
        if (connected_.load()) {
            mosquitto_publish(client_, nullptr, statusTopic_.constData(),
                              static_cast<int>(MqttMessages::Offline.size()),
                              MqttMessages::Offline.constData(), StatusQos, true);
        }
        mosquitto_disconnect(client_);
        const QDeadlineTimer deadline(StopWaitMs);
        while (connected_.load() && !disconnected_.load() && !deadline.hasExpired()) {
            QThread::msleep(5);
        }
        mosquitto_loop_stop(client_, true);
        looping_ = false;
    }
    mosquitto_destroy(client_);
    client_ = nullptr;
    connected_ = false;
}

void MqttPublisher::OnConnect(mosquitto* client, void* self, int result) {
    auto* publisher = static_cast<MqttPublisher*>(self);
    if (result != 0) {
        QMetaObject::invokeMethod(
            publisher,
            [publisher, result] {
                emit publisher->connectionChanged(
                    false, QString::fromUtf8(mosquitto_connack_string(result)));
            },
            Qt::QueuedConnection);
        return;
    }
    // Sent from the network thread at once, ahead of whatever waits in the queue.
    mosquitto_publish(client, nullptr, publisher->statusTopic_.constData(),
                      static_cast<int>(MqttMessages::Online.size()),
                      MqttMessages::Online.constData(), StatusQos, true);
    for (const OutgoingMessage& message : publisher->onConnect_) {
        mosquitto_publish(client, nullptr, message.topic.constData(),
                          static_cast<int>(message.payload.size()), message.payload.constData(),
                          StatusQos, message.retain);
    }
    publisher->disconnected_ = false;
    publisher->connected_ = true;
    QMetaObject::invokeMethod(
        publisher,
        [publisher] {
            emit publisher->connectionChanged(true, {});
            publisher->Drain();
        },
        Qt::QueuedConnection);
}

void MqttPublisher::OnDisconnect(mosquitto*, void* self, int result) {
    auto* publisher = static_cast<MqttPublisher*>(self);
    publisher->connected_ = false;
    publisher->disconnected_ = true;
    // Result 0: we asked for it, and nobody needs telling.
    if (result != 0) {
        QMetaObject::invokeMethod(
            publisher,
            [publisher, result] { emit publisher->connectionChanged(false, Why(result)); },
            Qt::QueuedConnection);
    }
}
