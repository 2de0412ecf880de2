/*
 * Keeps running extremes and a sum of power, so the mean is at hand without storing the levels,
 * and writes durations as text.
 */
#include "measure/Statistics.h"

#include "measure/Power.h"

#include <algorithm>
#include <cmath>

void LevelStatistics::Add(double levelDbm, qint64 timeMs) {
    if (!std::isfinite(levelDbm)) {
        return;
    }
    // The first level sets both extremes; otherwise the initial 0.0 would stand as the maximum of
    // levels that are all negative.
    if (count_ == 0) {
        minDbm_ = maxDbm_ = levelDbm;
        firstMs_ = timeMs;
    } else {
        minDbm_ = std::min(minDbm_, levelDbm);
        maxDbm_ = std::max(maxDbm_, levelDbm);
    }
    // A clock set back must not make the duration negative.
    lastMs_ = std::max(timeMs, firstMs_);
    sumWatts_ += DbmToWatts(levelDbm);
    ++count_;
}

double LevelStatistics::MeanWatts() const {
    return count_ == 0 ? 0.0 : sumWatts_ / static_cast<double>(count_);
}

double LevelStatistics::MeanDbm() const {
    return WattsToDbm(MeanWatts());
}

QString FormatDuration(qint64 milliseconds) {
    // Part seconds are cut off: 3,599,999 ms gives "59:59" and 3,600,000 ms "1:00:00".
    const qint64 seconds = std::max<qint64>(0, milliseconds) / 1000;
    if (seconds < 3600) {
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
