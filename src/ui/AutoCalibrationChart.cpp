#include "ui/AutoCalibrationChart.h"

#include "calibration/FrequencyText.h"
#include "ui/PlotScale.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

constexpr double MaxCount = 4095.0;

void ApplyScale(QValueAxis* axis, const PlotScale& scale, double highest = HUGE_VAL) {
    axis->setRange(scale.low, std::min(scale.high, highest));
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(scale.low);
    axis->setTickInterval(scale.step);
    axis->setLabelFormat(QStringLiteral("%.") + QString::number(scale.Decimals()) +
                         QStringLiteral("f"));
}

} // namespace

AutoCalibrationChart::AutoCalibrationChart(QWidget* parent)
    : QWidget(parent), chart_(new QChart), current_(new QLineSeries(chart_)),
      previous_(new QLineSeries(chart_)), unused_(new QScatterSeries(chart_)),
      levelAxis_(new QValueAxis(chart_)), countAxis_(new QValueAxis(chart_)) {
    setObjectName(QStringLiteral("AutoCalibrationChart"));
    auto* view = new QChartView(chart_, this);
    view->setObjectName(QStringLiteral("chartAutoCalibration"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(420, 300);

    chart_->legend()->hide();
    chart_->setMargins(QMargins(4, 4, 4, 4));
    chart_->setBackgroundRoundness(0);
    chart_->addSeries(previous_);
    chart_->addSeries(current_);
    chart_->addSeries(unused_);
    chart_->addAxis(levelAxis_, Qt::AlignBottom);
    chart_->addAxis(countAxis_, Qt::AlignLeft);
    for (QXYSeries* series : std::initializer_list<QXYSeries*>{previous_, current_, unused_}) {
        series->attachAxis(levelAxis_);
        series->attachAxis(countAxis_);
        series->setPointsVisible(true);
    }
    const QColor blue(20, 90, 200);
    previous_->setColor(QColor(190, 190, 190));
    current_->setColor(blue);
    unused_->setMarkerSize(8.0);
    unused_->setColor(Qt::white);
    unused_->setBorderColor(blue);
    levelAxis_->setTitleText(QStringLiteral("Level (dBm)"));
    countAxis_->setTitleText(QStringLiteral("Count"));
    Clear();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
}

void AutoCalibrationChart::Clear() {
    current_->clear();
    previous_->clear();
    unused_->clear();
    points_.clear();
    chart_->setTitle(QStringLiteral("Count against level"));
    ApplyScale(levelAxis_, RoundScale(-60.0, 0.0, 8));
    ApplyScale(countAxis_, RoundScale(0.0, MaxCount, 6), MaxCount);
}

void AutoCalibrationChart::BeginFrequency(double frequencyHz, double lowestLevelDbm,
                                          double highestLevelDbm) {
    previous_->replace(current_->points());
    current_->clear();
    unused_->clear();
    points_.clear();
    chart_->setTitle(QStringLiteral("Count against level at %1").arg(FormatFrequency(frequencyHz)));
    ApplyScale(levelAxis_, RoundScale(lowestLevelDbm, highestLevelDbm, 8));
    FollowCounts();
}

void AutoCalibrationChart::Add(const CalibrationPoint& point) {
    const QPointF at(point.LevelDbm(), point.count);
    points_.append(at);
    (point.used ? static_cast<QXYSeries*>(current_) : unused_)->append(at);
    FollowCounts();
}

void AutoCalibrationChart::FollowCounts() {
    double lowest = MaxCount;
    double highest = 0.0;
    const auto take = [&lowest, &highest](const QList<QPointF>& points) {
        for (const QPointF& point : points) {
            lowest = std::min(lowest, point.y());
            highest = std::max(highest, point.y());
        }
    };
    take(previous_->points());
    take(points_);
    if (lowest > highest) {
        lowest = 0.0;
        highest = MaxCount;
    }
    ApplyScale(countAxis_, RoundScale(lowest, highest, 6), MaxCount);
}
