#pragma once

#include "measure/Reading.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

// What /metrics tells in the Prometheus text format: the last level with its flags, the lowest
// and highest
// since the previous scrape, readings, failures and misses as counters, whether the meter is
// connected, and the build. A level no reading gave is left out, never shown as a number.
class ScrapeMetrics {
public:
    explicit ScrapeMetrics(QString meter) : meter_(std::move(meter)) {}

    // `addedDb`: the offset and losses the presentation adds to this reading's level.
    void Add(const Reading& reading, double addedDb);
    void SetMissesSoFar(qint64 total) { misses_ = total; }
    void SetConnected(bool connected) { connected_ = connected; }

    // The exposition text; the lowest and highest start again from here.
    QByteArray Scrape();

private:
    QString meter_;
    std::optional<double> lastDbm_;
    std::optional<int> range_;
    // The last level's flags.
    RangeFlag flag_ = RangeFlag::None;
    bool outsideCalibration_ = false;
    std::optional<double> minDbm_;
    std::optional<double> maxDbm_;
    qint64 readings_ = 0;
    qint64 failures_ = 0;
    qint64 misses_ = 0;
    // Misses counted by runs before the current one: the loop's own count starts at 0 each run.
    qint64 missesBefore_ = 0;
    qint64 missesSeen_ = 0;
    bool connected_ = false;
};
