#include "meter/MeterModule.h"

QString MeterModule::Name() const {
    if (!location) {
        return serial;
    }
    const QString at = QStringLiteral("at location 0x%1").arg(*location, 0, 16);
    return serial.isEmpty() ? at : serial + QLatin1Char(' ') + at;
}
