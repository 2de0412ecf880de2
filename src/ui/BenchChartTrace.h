#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QRectF>

// The chart's trace: a polyline through every column's lowest and highest level, broken where
// columns without readings leave a gap, painted straight onto the plot area. A chart series would
// rebuild a path and its outline for hit testing on every frame, several times the cost of
// drawing the line.
class BenchChartTrace : public QGraphicsItem {
public:
    explicit BenchChartTrace(QColor colour, QGraphicsItem* parent = nullptr);

    // `points` in axis units, two a column; columns further apart than `gap` are not joined.
    // `plotArea` in the parent's coordinates shows `from` (the bottom left corner, in axis
    // units) to `to` (the top right).
    void Show(const QList<QPointF>& points, double gap, const QRectF& plotArea, QPointF from,
              QPointF to);

    QRectF boundingRect() const override { return plotArea_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF plotArea_;
    QList<QPointF> polyline_;
    // Where each unbroken stretch of the polyline starts.
    QList<qsizetype> starts_;
    QPen pen_;
};
