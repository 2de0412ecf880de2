#pragma once

#include "meter/backends/FtdiContext.h"
#include "meter/backends/FtdiErrors.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

// One interface of an attached FTDI chip, as the vendor library would list it.
struct ListedInterface {
    QByteArray description;
    // Empty when the chip has none, or it could not be read (that alone fails no listing).
    QByteArray serial;
    // Empty when the chip's port path cannot be read or does not fit one.
    std::optional<DWORD> location;
    libusb_device* device = nullptr; // valid while the list holding it lives
    uint8_t bus = 0;
    uint8_t address = 0;
    int interfaceIndex = 0; // 0 is interface A
    // The account may not open the chip; its description may come from sysfs.
    bool accessDenied = false;
    // Why the description could not be read, when it could not.
    FtdiOutcome described;
};

struct FtdiInterfaceList {
    FtdiOutcome outcome;
    std::vector<ListedInterface> interfaces;
    // Keeps the listed chips' devices alive; drop the list before the context it came from.
    std::vector<UsbDeviceRef> devices;
};

// Every interface of every chip with FTDI's default vendor and product ids, chip by chip.
FtdiInterfaceList ListFtdiInterfaces(ftdi_context* context);
