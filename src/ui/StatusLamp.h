#pragma once

#include "ports/MainView.h"

#include <QColor>
#include <QWidget>

// RGB(0,255,0), RGB(255,255,0), RGB(255,0,0).
QColor ToColor(StatusColour colour);

// The round status lamp: a filled circle in the colour of the last meter outcome.
class StatusLamp : public QWidget {
    Q_OBJECT
public:
    explicit StatusLamp(QWidget* parent = nullptr);
    void setFillColor(const QColor& color);
    QColor fillColor() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_{255, 255, 0};
};
