#include "app/LogProgress.h"

#include <algorithm>

namespace {

QString Clock(qint64 ms) {
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

void LogProgress::AddReading(std::optional<double> levelDbm) {
    ++readings_;
    if (levelDbm) {
        lastLevelDbm_ = levelDbm;
    }
}

QString LogProgress::Line(qint64 elapsedMs) {
    if (elapsedMs > msAtLine_) {
        rate_ = static_cast<double>(readings_ - readingsAtLine_) * 1000.0 /
                static_cast<double>(elapsedMs - msAtLine_);
        readingsAtLine_ = readings_;
        msAtLine_ = elapsedMs;
    }
    QString line =
        QStringLiteral("%1  %2 readings  %3/s  %4")
            .arg(Clock(elapsedMs))
            .arg(readings_)
            .arg(rate_, 0, 'f', 0)
            .arg(lastLevelDbm_ ? QString::number(*lastLevelDbm_, 'f', 2) + QStringLiteral(" dBm")
                               : QStringLiteral("no level"));
    if (dropped_ > 0) {
        line += QStringLiteral("  %1 dropped").arg(dropped_);
    }
    std::optional<double> done;
    if (durationMs_) {
        done = static_cast<double>(elapsedMs) / static_cast<double>(*durationMs_);
    } else if (count_) {
        done = static_cast<double>(readings_) / static_cast<double>(*count_);
    }
    if (done) {
        const double fraction = std::clamp(*done, 0.0, 1.0);
        const int filled = static_cast<int>(fraction * BarWidth);
        line += QStringLiteral("  [%1%2] %3%")
                    .arg(QString(filled, QLatin1Char('#')))
                    .arg(QString(BarWidth - filled, QLatin1Char('-')))
                    .arg(static_cast<int>(fraction * 100.0));
    }
    return line;
}
