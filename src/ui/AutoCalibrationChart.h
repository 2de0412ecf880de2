#pragma once

#include "calibration/CalibrationPoint.h"

#include <QList>
#include <QPointF>
#include <QWidget>

class QChart;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

// The automatic calibration's live picture: the count against the level at the frequency being
// measured, a point added as each is measured, and the frequency before it in grey for
// comparison. Points the calibration cannot use are drawn hollow, off the line. The level axis
// spans the plan's levels; the count axis follows the counts, within the converter's reach.
class AutoCalibrationChart : public QWidget {
    Q_OBJECT
public:
    explicit AutoCalibrationChart(QWidget* parent = nullptr);

    // A new frequency begins: its curve starts empty, the last one's turns grey.
    void BeginFrequency(double frequencyHz, double lowestLevelDbm, double highestLevelDbm);
    void Add(const CalibrationPoint& point);
    // Empties the picture for a new run.
    void Clear();

    // The current frequency's points, level and count, in the order measured.
    const QList<QPointF>& Points() const { return points_; }

private:
    void FollowCounts();

    QChart* chart_;
    QLineSeries* current_;
    QLineSeries* previous_;
    QScatterSeries* unused_;
    QList<QPointF> points_;
    QValueAxis* levelAxis_;
    QValueAxis* countAxis_;
};
