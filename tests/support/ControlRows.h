#pragma once

#include "support/TestFiles.h"
#include "ui/DialogLayout.h"

#include <QRect>
#include <QString>
#include <QWidget>
#include <QtTest>

// Data rows naming a dialog's controls: object name, parent's object name, caption and the
// rectangle in twips.
inline void AddControlColumns() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("twips");
}

// Checks the current row's control in `window`: its parent, its caption and its place.
inline void CompareControlRow(QWidget* window) {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QString, text);
    QFETCH(QRect, twips);
    auto* widget = window->findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(WidgetText(widget), text);
    QCOMPARE(widget->geometry(),
             DialogLayout::Rect(twips.x(), twips.y(), twips.width(), twips.height()));
}
