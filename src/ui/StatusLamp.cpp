#include "ui/StatusLamp.h"

#include <QPainter>

StatusLamp::StatusLamp(QWidget* parent) : QWidget(parent) {}

void StatusLamp::setFillColor(const QColor& color) {
    if (color != fill_) {
        fill_ = color;
        update();
    }
}

void StatusLamp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.setBrush(fill_);
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

QColor ToColor(StatusColour colour) {
    switch (colour) {
    case StatusColour::Green:
        return QColor(0, 255, 0);
    case StatusColour::Yellow:
        return QColor(255, 255, 0);
    case StatusColour::Red:
        return QColor(255, 0, 0);
    case StatusColour::Amber:
        return QColor(255, 176, 0);
    }
    return QColor(255, 0, 0);
}
