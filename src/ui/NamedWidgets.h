#pragma once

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
