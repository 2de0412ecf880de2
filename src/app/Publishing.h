#pragma once

#include "app/CommandLine.h"
#include "measure/LevelPresentation.h"
#include "measure/ReadingFeed.h"
#include "publish/IntervalStatistics.h"
#include "publish/MetricsServer.h"
#include "publish/MqttPublisher.h"
#include "publish/ScrapeMetrics.h"
#include "state/SharedState.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

// What a front end lends its publishing: the readings and how their levels are presented.
struct PublishingParts {
    ReadingFeed& feed;
    LevelPresentation& presentation;
    const SharedState& state;
};

// The readings published as the command line asks: a summary of every interval to an MQTT
// broker, /metrics for Prometheus, or both. It listens to the feed as the log does and never
// makes the loop wait.
class Publishing : public QObject {
    Q_OBJECT
public:
    // Tells the user of the broker coming and going and of dropped messages.
    using Notice = std::function<void(const QString&)>;

    // `meter`: the meter's name in topics and labels ("sim" for the simulated meter).
    Publishing(const PublishingParts& parts, const QString& meter, Notice notice);
    ~Publishing() override;

    // Starts what the options ask for; false with `error` when any of it cannot start.
    bool Start(const RunOptions& options, QString& error);

private:
    bool StartMqtt(const MqttSettings& settings, QString& error);
    bool StartMetrics(const RunOptions& options, QString& error);
    void OnReading(const Reading& reading);
    // Publishes the interval's summary, ended at `endUs`.
    void OnInterval(qint64 endUs);
    void OnConnectionChanged(bool connected, const QString& why);

    PublishingParts parts_;
    QString meter_;
    Notice notice_;
    IntervalStatistics interval_;
    ScrapeMetrics scrape_;
    QTimer intervalTimer_;
    QString brokerName_;
    QByteArray readingTopic_;
    std::unique_ptr<MqttPublisher> mqtt_;
    std::unique_ptr<MetricsServer> metrics_;
    bool everConnected_ = false;
    bool brokerConnected_ = false;
    bool absenceTold_ = false;
};
