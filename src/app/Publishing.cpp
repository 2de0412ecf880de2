#include "app/Publishing.h"

#include "publish/MqttMessages.h"

#include <QCoreApplication>
#include <QDateTime>

#include <utility>

Publishing::Publishing(const PublishingParts& parts, const QString& meter, Notice notice)
    : parts_(parts), meter_(meter), notice_(std::move(notice)), scrape_(meter) {
    connect(&parts_.feed, &ReadingFeed::readingTaken, this, &Publishing::OnReading);
    connect(&parts_.feed, &ReadingFeed::tallied, this, [this](int, qint64 misses) {
        interval_.SetMissesSoFar(misses);
        scrape_.SetMissesSoFar(misses);
    });
    connect(&parts_.feed, &ReadingFeed::measuringStopped, this,
            [this] { scrape_.SetConnected(parts_.state.DeviceOpen); });
    intervalTimer_.setTimerType(Qt::PreciseTimer);
    connect(&intervalTimer_, &QTimer::timeout, this,
            [this] { OnInterval(QDateTime::currentMSecsSinceEpoch() * 1000); });
    // A break in the readings (the window given another meter, a dialog holding the meter) ends
    // the interval there: no summary folds readings from both sides of it.
    connect(&parts_.feed, &ReadingFeed::measuringPaused, this, [this](qint64 timeUs) {
        if (intervalTimer_.isActive()) {
            OnInterval(timeUs);
            intervalTimer_.start();
        }
    });
}

Publishing::~Publishing() {
    if (mqtt_) {
        mqtt_->Stop();
        if (mqtt_->Dropped() > 0) {
            notice_(QStringLiteral("%1 MQTT messages were dropped while the broker was away")
                        .arg(mqtt_->Dropped()));
        }
    }
}

bool Publishing::Start(const RunOptions& options, QString& error) {
    scrape_.SetConnected(parts_.state.DeviceOpen);
    if (options.mqtt && !StartMqtt(*options.mqtt, error)) {
        return false;
    }
    return !options.metricsPort || StartMetrics(options, error);
}

bool Publishing::StartMqtt(const MqttSettings& given, QString& error) {
    MqttSettings settings = given;
    if (settings.topicPrefix.isEmpty()) {
        settings.topicPrefix = QStringLiteral("wattline/") + meter_;
    }
    if (settings.clientId.isEmpty()) {
        settings.clientId = QStringLiteral("wattline-%1-%2")
                                .arg(meter_, QString::number(QCoreApplication::applicationPid()));
    }
    brokerName_ = QStringLiteral("%1 port %2").arg(settings.host, QString::number(settings.Port()));
    readingTopic_ = MqttMessages::ReadingTopic(settings.topicPrefix);
    QList<OutgoingMessage> discovery;
    for (const MqttMessages::Discovery& sensor :
         {MqttMessages::LevelSensor(settings.topicPrefix),
          MqttMessages::PowerSensor(settings.topicPrefix)}) {
        discovery.append({sensor.topic, sensor.payload, true});
    }
    mqtt_ = std::make_unique<MqttPublisher>(
        settings, MqttMessages::StatusTopic(settings.topicPrefix), discovery);
    connect(mqtt_.get(), &MqttPublisher::connectionChanged, this, &Publishing::OnConnectionChanged);
    connect(mqtt_.get(), &MqttPublisher::droppingStarted, this, [this] {
        notice_(QStringLiteral("the MQTT broker has been away for %1 messages: the oldest are "
                               "being dropped")
                    .arg(MqttPublisher::QueueCapacity));
    });
    if (!mqtt_->Start(error)) {
        return false;
    }
    notice_(QStringLiteral("publishing every %1 s to the MQTT broker on %2 under %3/")
                .arg(static_cast<double>(settings.intervalMs) / 1000.0)
                .arg(brokerName_, settings.topicPrefix));
    intervalTimer_.start(static_cast<int>(settings.intervalMs));
    return true;
}

bool Publishing::StartMetrics(const RunOptions& options, QString& error) {
    metrics_ = std::make_unique<MetricsServer>(scrape_, options.access.allowed);
    if (!metrics_->Listen(options.listenAddress, *options.metricsPort, error)) {
        return false;
    }
    notice_(QStringLiteral("metrics on http://%1:%2/metrics")
                .arg(options.listenAddress.toString(), QString::number(metrics_->Port())));
    return true;
}

void Publishing::OnReading(const Reading& reading) {
    const double added = parts_.presentation.AddedDb(reading.range, reading.frequencyHz);
    interval_.Add(reading, added);
    scrape_.Add(reading, added);
    scrape_.SetConnected(parts_.state.DeviceOpen);
}

void Publishing::OnInterval(qint64 endUs) {
    const IntervalSummary summary = interval_.Take(endUs);
    mqtt_->Publish({readingTopic_, MqttMessages::ReadingPayload(summary), false});
    if (!everConnected_ && !absenceTold_ && !mqtt_->Connected()) {
        absenceTold_ = true;
        notice_(QStringLiteral("the MQTT broker on %1 does not answer yet: trying again, the "
                               "messages wait in a queue of %2")
                    .arg(brokerName_, QString::number(MqttPublisher::QueueCapacity)));
    }
}

void Publishing::OnConnectionChanged(bool connected, const QString& why) {
    if (connected) {
        everConnected_ = true;
        brokerConnected_ = true;
        notice_(QStringLiteral("connected to the MQTT broker on ") + brokerName_);
        return;
    }
    // Attempts that fail before any connection are told once, by OnInterval.
    if (!brokerConnected_) {
        return;
    }
    brokerConnected_ = false;
    notice_(QStringLiteral("lost the MQTT broker on %1 (%2): reconnecting, the messages wait in "
                           "a queue")
                .arg(brokerName_, why));
}
