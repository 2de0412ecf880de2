#pragma once

#include <QString>
#include <QtGlobal>

// Levels since the last reset. Minimum and maximum are the same readings in dBm and in W; the
// mean is the mean power, so 0 dBm and -10 dBm average to 0.55 mW (-2.60 dBm), not -5 dBm.
class LevelStatistics {
public:
    // A level that is not finite has no power to add and is left out.
    void Add(double levelDbm, qint64 timeMs);
    void Reset() { *this = LevelStatistics(); }

    qint64 Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    // Meaningful only when not empty.
    double MinDbm() const { return minDbm_; }
    double MaxDbm() const { return maxDbm_; }
    double MeanWatts() const;
    double MeanDbm() const;
    // From the first level to the newest.
    qint64 DurationMs() const { return count_ == 0 ? 0 : lastMs_ - firstMs_; }

private:
    qint64 count_ = 0;
    double minDbm_ = 0.0;
    double maxDbm_ = 0.0;
    double sumWatts_ = 0.0;
    qint64 firstMs_ = 0;
    qint64 lastMs_ = 0;
};

// "m:ss" below an hour, "h:mm:ss" from an hour on.
QString FormatDuration(qint64 milliseconds);
