#pragma once

#include "measure/LevelText.h"

#include <QLabel>
#include <QPushButton>
#include <QString>

// Controls of the windows laid out by Qt's layouts, each carrying its name for scripts and tests.

inline QPushButton* NamedButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// A label whose text wraps and can be selected and copied.
inline QLabel* WrappingLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A value shown on the bench, "—" until there is one: a white field like the main window's level,
// painted whole, so a new value repaints the field alone; and a fixed size, wide enough for
// `widest`, so a new value never asks the window for a new layout.
inline QLabel* ValueField(QWidget* parent, const char* name, const QString& widest) {
    auto* label = new QLabel(NoValueText, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBackgroundRole(QPalette::Base);
    label->setAutoFillBackground(true);
    label->setFixedSize(label->fontMetrics().horizontalAdvance(widest),
                        label->fontMetrics().height());
    return label;
}
