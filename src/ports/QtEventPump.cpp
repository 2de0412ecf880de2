#include "ports/QtEventPump.h"

#include <QCoreApplication>

void QtEventPump::RunPendingEvents() {
    QCoreApplication::processEvents();
}
