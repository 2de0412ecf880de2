#pragma once

#include "meter/D2xx.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>

// How the vendor library describes each interface of an FTDI chip: the USB product string, with
// " A", " B", ... appended on a chip of several interfaces. The result leaves room for the NUL in
// the library's 64-byte description buffer.
QByteArray InterfaceDescription(const QByteArray& product, int interfaceCount, int interfaceIndex);

// How the vendor library gives each interface's serial number: the chip's, with "A", "B", ...
// appended on a chip of several interfaces, within its 16-byte serial buffer.
QByteArray InterfaceSerial(const QByteArray& chipSerial, int interfaceCount, int interfaceIndex);

// A location id for an interface: the bus number, then each port of the path from the root hub,
// then the interface's number from 1, one hexadecimal digit each. Empty when the path does not
// fit: a port above 15, or more than five of them.
std::optional<DWORD> InterfaceLocation(uint8_t bus, std::span<const uint8_t> ports,
                                       int interfaceIndex);

// Interfaces of FTDI's default products, for when the configuration descriptor cannot be read.
int DefaultInterfaceCount(uint16_t productId);

// The device's folder name below /sys/bus/usb/devices: bus, then the port path ("1-4.2").
QString SysfsDeviceName(uint8_t bus, std::span<const uint8_t> ports);
