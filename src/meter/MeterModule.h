#pragma once

#include "meter/D2xx.h"

#include <QByteArray>
#include <QString>

#include <optional>

// One meter module of several, as a meter link finds it again: by the serial number of its
// interface A, or, when another module on the bus has the same serial (a cloned or unprogrammed
// EEPROM), by interface A's location id, which names the USB port the module is plugged into.
struct MeterModule {
    // The module's own serial number, interface A's without its letter: what its label shows.
    QString serial;
    // Interface A's serial number as the library lists and opens it.
    QByteArray interfaceSerial;
    // Set only when the serial does not tell the module apart. A module found by location is lost
    // when it is moved to another port; one found by serial is not, hence serial first.
    std::optional<DWORD> location;

    // "DL000001", or "DL000001 at location 0x21" when the serial is shared.
    QString Name() const;
    bool operator==(const MeterModule&) const = default;
};
