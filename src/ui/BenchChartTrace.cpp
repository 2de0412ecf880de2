#include "ui/BenchChartTrace.h"

#include <QPainter>

BenchChartTrace::BenchChartTrace(QGraphicsItem* parent) : QGraphicsItem(parent) {
    pen_.setColor(QColor(32, 96, 200));
    pen_.setWidth(0);
    pen_.setCosmetic(true);
}

void BenchChartTrace::Show(const QList<QPointF>& points, const QRectF& plotArea, QPointF from,
                           QPointF to) {
    if (plotArea != plotArea_) {
        prepareGeometryChange();
        plotArea_ = plotArea;
    }
    const double xScale = plotArea.width() / (to.x() - from.x());
    const double yScale = plotArea.height() / (to.y() - from.y());
    polyline_.resize(points.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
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
    painter->drawPolyline(polyline_.constData(), static_cast<int>(polyline_.size()));
    painter->restore();
}
