#include "publish/ScrapeMetrics.h"

#include <algorithm>
#include <utility>

namespace {

// Label values escape the backslash, the double quote and the line feed.
QString Escaped(QString text) {
    return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

// Shortest text that reads back as the same double.
QString Number(double value) {
    return QString::number(value, 'g', 17);
}

void Metric(QString& out, const char* name, const char* type, const char* help,
            const QString& labels, const QString& value) {
    out += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n%1{%4} %5\n")
               .arg(QLatin1String(name), QLatin1String(help), QLatin1String(type), labels, value);
}

} // namespace

void ScrapeMetrics::Add(const Reading& reading, double addedDb) {
    if (reading.status != ReadingStatus::Ok) {
        ++failures_;
        return;
    }
    ++readings_;
    if (!reading.levelDbm) {
        return;
    }
    const double level = static_cast<double>(*reading.levelDbm) + addedDb;
    lastDbm_ = level;
    range_ = reading.range;
    flag_ = reading.flag;
    outsideCalibration_ = reading.outsideCalibration;
    minDbm_ = minDbm_ ? std::min(*minDbm_, level) : level;
    maxDbm_ = maxDbm_ ? std::max(*maxDbm_, level) : level;
}

QByteArray ScrapeMetrics::Scrape() {
    if (misses_ < missesSeen_) {
        missesBefore_ += missesSeen_;
    }
    missesSeen_ = misses_;
    const QString meter = QStringLiteral("meter=\"%1\"").arg(Escaped(meter_));
    QString out;
    if (lastDbm_) {
        const QString labels =
            QStringLiteral("%1,range=\"%2\",unit=\"dBm\"").arg(meter, QString::number(*range_));
        Metric(out, "wattline_level_dbm", "gauge",
               "The last level measured, offset and losses added.", labels, Number(*lastDbm_));
        out += QStringLiteral("# HELP wattline_level_flag 1 when the last level is over or under "
                              "range, or outside the frequency calibration.\n"
                              "# TYPE wattline_level_flag gauge\n");
        for (const auto& [name, set] : {std::pair{"over_range", flag_ == RangeFlag::Over},
                                        std::pair{"under_range", flag_ == RangeFlag::Under},
                                        std::pair{"outside_calibration", outsideCalibration_}}) {
            out += QStringLiteral("wattline_level_flag{%1,flag=\"%2\"} %3\n")
                       .arg(meter, QLatin1String(name),
                            set ? QStringLiteral("1") : QStringLiteral("0"));
        }
        if (minDbm_) {
            Metric(out, "wattline_level_min_dbm", "gauge",
                   "The lowest level measured since the previous scrape.", labels,
                   Number(*minDbm_));
            Metric(out, "wattline_level_max_dbm", "gauge",
                   "The highest level measured since the previous scrape.", labels,
                   Number(*maxDbm_));
        }
    }
    Metric(out, "wattline_readings_total", "counter", "Readings the meter answered.", meter,
           QString::number(readings_));
    Metric(out, "wattline_failures_total", "counter", "Passes that gave no reading.", meter,
           QString::number(failures_));
    Metric(out, "wattline_misses_total", "counter",
           "Fast-mode conversions the converter did not finish in time.", meter,
           QString::number(missesBefore_ + misses_));
    Metric(out, "wattline_meter_connected", "gauge", "1 while the meter's module is open.", meter,
           connected_ ? QStringLiteral("1") : QStringLiteral("0"));
    Metric(out, "wattline_build_info", "gauge", "The program's version.",
           QStringLiteral("version=\"%1\"").arg(QStringLiteral(WATTLINE_VERSION)),
           QStringLiteral("1"));
    minDbm_.reset();
    maxDbm_.reset();
    return out.toUtf8();
}
