#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>

// How the vendor library describes each interface of an FTDI chip: the USB product string, with
// " A", " B", ... appended on a chip of several interfaces. The result leaves room for the NUL in
// the library's 64-byte description buffer.
QByteArray InterfaceDescription(const QByteArray& product, int interfaceCount, int interfaceIndex);

// Interfaces of FTDI's default products, for when the configuration descriptor cannot be read.
int DefaultInterfaceCount(uint16_t productId);

// The device's folder name below /sys/bus/usb/devices: bus, then the port path ("1-4.2").
QString SysfsDeviceName(uint8_t bus, std::span<const uint8_t> ports);
