#pragma once

#include <QString>

#include <optional>

// What the progress line of a headless log says: elapsed time, readings, their rate, the last
// level, the readings the log dropped (when it has), and a bar when the run has a set length.
class LogProgress {
public:
    // The run ends after `durationMs` or `count` readings, when either is given.
    LogProgress(std::optional<qint64> durationMs, std::optional<qint64> count)
        : durationMs_(durationMs), count_(count) {}

    void AddReading(std::optional<double> levelDbm);
    qint64 Readings() const { return readings_; }
    // Readings the log has dropped so far.
    void SetDropped(qint64 dropped) { dropped_ = dropped; }

    // The line at `elapsedMs` into the run; the rate is that since the line before.
    QString Line(qint64 elapsedMs);

    static constexpr int BarWidth = 20;

private:
    std::optional<qint64> durationMs_;
    std::optional<qint64> count_;
    qint64 readings_ = 0;
    std::optional<double> lastLevelDbm_;
    qint64 dropped_ = 0;
    qint64 readingsAtLine_ = 0;
    qint64 msAtLine_ = 0;
    double rate_ = 0.0;
};
