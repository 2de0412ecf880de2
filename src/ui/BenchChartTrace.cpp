#include "ui/BenchChartTrace.h"

#include <QPainter>

BenchChartTrace::BenchChartTrace(QColor colour, QGraphicsItem* parent) : QGraphicsItem(parent) {
    pen_.setColor(colour);
    pen_.setWidth(0);
    pen_.setCosmetic(true);
}

void BenchChartTrace::Show(const QList<QPointF>& points, double gap, const QRectF& plotArea,
                           QPointF from, QPointF to) {
    if (plotArea != plotArea_) {
        // The scene must hear of the change while boundingRect still returns the old area.
        prepareGeometryChange();
        plotArea_ = plotArea;
    }
    const double xScale = plotArea.width() / (to.x() - from.x());
    const double yScale = plotArea.height() / (to.y() - from.y());
    polyline_.resize(points.size());
    starts_.clear();
    for (qsizetype i = 0; i < points.size(); ++i) {
        // The first point opens a run, so starts_ begins at 0 unless there are no points. With a
        // gap of 1, x values 0, 0, 1, 3 start runs at indices 0 and 3.
        if (i == 0 || points[i].x() - points[i - 1].x() > gap) {
            starts_.append(i);
        }
        polyline_[i] = QPointF(plotArea.left() + (points[i].x() - from.x()) * xScale,
                               plotArea.bottom() - (points[i].y() - from.y()) * yScale);
    }
    update();
}

void BenchChartTrace::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->save();
    painter->setClipRect(plotArea_);
    painter->setPen(pen_);
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (qsizetype run = 0; run < starts_.size(); ++run) {
        const qsizetype start = starts_[run];
        const qsizetype end = run + 1 < starts_.size() ? starts_[run + 1] : polyline_.size();
        painter->drawPolyline(polyline_.constData() + start, static_cast<int>(end - start));
    }
    painter->restore();
}
