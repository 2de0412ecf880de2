#include "ui/AutoCalibrationChart.h"

#include "calibration/FrequencyText.h"
#include "ui/PlotScale.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace {

void ApplyScale(QValueAxis* axis, const PlotScale& scale) {
    axis->setRange(scale.low, scale.high);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(scale.low);
    axis->setTickInterval(scale.step);
    axis->setLabelFormat(QStringLiteral("%.") + QString::number(scale.Decimals()) +
                         QStringLiteral("f"));
}

} // namespace

AutoCalibrationChart::AutoCalibrationChart(QWidget* parent)
    : QWidget(parent), chart_(new QChart), current_(new QLineSeries(chart_)),
      previous_(new QLineSeries(chart_)), levelAxis_(new QValueAxis(chart_)),
      countAxis_(new QValueAxis(chart_)) {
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
    chart_->addAxis(levelAxis_, Qt::AlignBottom);
    chart_->addAxis(countAxis_, Qt::AlignLeft);
    for (QLineSeries* series : {previous_, current_}) {
        series->attachAxis(levelAxis_);
        series->attachAxis(countAxis_);
        series->setPointsVisible(true);
    }
    previous_->setColor(QColor(190, 190, 190));
    current_->setColor(QColor(20, 90, 200));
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
    chart_->setTitle(QStringLiteral("Count against level"));
    ApplyScale(levelAxis_, RoundScale(-60.0, 0.0, 8));
    ApplyScale(countAxis_, RoundScale(0.0, 4095.0, 6));
}

void AutoCalibrationChart::BeginFrequency(double frequencyHz, double lowestLevelDbm,
                                          double highestLevelDbm) {
    previous_->replace(current_->points());
    current_->clear();
    chart_->setTitle(QStringLiteral("Count against level at %1").arg(FormatFrequency(frequencyHz)));
    ApplyScale(levelAxis_, RoundScale(lowestLevelDbm, highestLevelDbm, 8));
    FollowCounts();
}

void AutoCalibrationChart::Add(const CalibrationPoint& point) {
    current_->append(point.LevelDbm(), point.count);
    FollowCounts();
}

QList<QPointF> AutoCalibrationChart::Points() const {
    return current_->points();
}

void AutoCalibrationChart::FollowCounts() {
    double lowest = 4095.0;
    double highest = 0.0;
    for (const QLineSeries* series : {previous_, current_}) {
        for (const QPointF& point : series->points()) {
            lowest = std::min(lowest, point.y());
            highest = std::max(highest, point.y());
        }
    }
    if (lowest > highest) {
        lowest = 0.0;
        highest = 4095.0;
    }
    ApplyScale(countAxis_, RoundScale(lowest, highest, 6));
}
