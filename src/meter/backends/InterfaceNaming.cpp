/*
 * Builds the names under which chip interfaces and their USB devices are known, from values the
 * caller has already read.
 */
#include "meter/backends/InterfaceNaming.h"

#include "meter/D2xx.h"

QByteArray InterfaceDescription(const QByteArray& product, int interfaceCount, int interfaceIndex) {
    const int room = FT_DESCRIPTION_SIZE - 1;
    if (interfaceCount <= 1) {
        return product.left(room);
    }
    const QByteArray suffix = QByteArray(" ") + char('A' + interfaceIndex);
    // The product is cut rather than the suffix, so interfaces of a long-named chip stay distinct:
    // at most 61 product bytes, then " B".
    return product.left(room - static_cast<int>(suffix.size())) + suffix;
}

int DefaultInterfaceCount(uint16_t productId) {
    switch (productId) {
    case 0x6010: // FT2232C/D/H
        return 2;
    case 0x6011: // FT4232H
        return 4;
    default:
        return 1;
    }
}

// With no ports the name ends at the dash, as in "1-".
QString SysfsDeviceName(uint8_t bus, std::span<const uint8_t> ports) {
    QString name = QString::number(bus) + QLatin1Char('-');
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (i > 0) {
            name += QLatin1Char('.');
        }
        name += QString::number(ports[i]);
    }
    return name;
}
