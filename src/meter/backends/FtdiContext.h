#pragma once

#include "meter/backends/FtdiErrors.h"

#include <memory>

struct ftdi_context;
struct libusb_device;

struct FtdiContextFree {
    void operator()(ftdi_context* context) const;
};
// A libftdi context with its own libusb context.
using FtdiContextPtr = std::unique_ptr<ftdi_context, FtdiContextFree>;

// A fresh context; null, with the reason in `outcome`, when libftdi cannot start.
FtdiContextPtr NewFtdiContext(FtdiOutcome& outcome);

struct UsbDeviceUnref {
    void operator()(libusb_device* device) const;
};
// One reference on a libusb device; it must be dropped before its context is freed.
using UsbDeviceRef = std::unique_ptr<libusb_device, UsbDeviceUnref>;
