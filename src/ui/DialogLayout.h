#pragma once

#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QString>

// The calibration windows are laid out in twips, relative to the parent; 15 twips make one
// pixel at 96 dots per inch. Every control carries its name.
namespace DialogLayout {

constexpr int ToPixels(int twips) {
    return (twips + 7) / 15;
}

inline QRect Rect(int left, int top, int width, int height) {
    return QRect(ToPixels(left), ToPixels(top), ToPixels(width), ToPixels(height));
}

inline QSize Size(int width, int height) {
    return QSize(ToPixels(width), ToPixels(height));
}

// Controls keep the position and size they are given. A fixed size also spares every text
// change a layout request to the parent, which adds up when a label changes on every reading.
template <typename W> W* Place(W* widget, const char* name, QRect rect) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->move(rect.topLeft());
    widget->setFixedSize(rect.size());
    return widget;
}

// A control of a fixed size whose place a layout decides.
template <typename W> W* Sized(W* widget, const char* name, QSize size) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setFixedSize(size);
    return widget;
}

// Text starts at the top left, as the captions were laid out.
inline QLabel* Label(QWidget* parent, const char* name, const QString& text, QRect rect) {
    auto* label = Place(new QLabel(text, parent), name, rect);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

inline QPushButton* Button(QWidget* parent, const char* name, const QString& text, QRect rect) {
    return Place(new QPushButton(text, parent), name, rect);
}

} // namespace DialogLayout
