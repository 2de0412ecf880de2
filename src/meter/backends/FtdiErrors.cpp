#include "meter/backends/FtdiErrors.h"

#include <libusb.h>

#include <array>
#include <iterator>

namespace {

// The codes are those documented for libftdi1 1.5 and libusb-1.0. A module that is unplugged
// while it is being read or written shows as an I/O error, as with the vendor driver; one that is
// gone when it is looked up or opened shows as not found.
constexpr FtdiErrorRow Table[] = {
    {FtdiCall::Init, -1, FT_INSUFFICIENT_RESOURCES, "could not allocate the read buffer"},
    {FtdiCall::Init, -2, FT_INSUFFICIENT_RESOURCES, "could not allocate the EEPROM structure"},
    {FtdiCall::Init, -3, FT_OTHER_ERROR, "libusb could not start"},
    {FtdiCall::Init, AnyOtherCode, FT_OTHER_ERROR, "unexpected failure"},

    {FtdiCall::FindAll, -3, FT_INSUFFICIENT_RESOURCES, "out of memory"},
    {FtdiCall::FindAll, -5, FT_IO_ERROR, "the USB device list could not be read"},
    {FtdiCall::FindAll, -6, FT_IO_ERROR, "a USB device descriptor could not be read"},
    {FtdiCall::FindAll, AnyOtherCode, FT_OTHER_ERROR, "unexpected failure"},

    {FtdiCall::SetInterface, -1, FT_INVALID_PARAMETER, "unknown interface"},
    {FtdiCall::SetInterface, -2, FT_INVALID_HANDLE, "no USB device"},
    {FtdiCall::SetInterface, -3, FT_OTHER_ERROR, "the interface of an open device cannot change"},
    {FtdiCall::SetInterface, AnyOtherCode, FT_OTHER_ERROR, "unexpected failure"},

    {FtdiCall::OpenDev, -3, FT_DEVICE_NOT_OPENED, "the USB configuration could not be set"},
    {FtdiCall::OpenDev, -4, FT_DEVICE_NOT_OPENED, "the USB device could not be opened"},
    {FtdiCall::OpenDev, -5, FT_DEVICE_NOT_OPENED,
     "the interface could not be claimed: another program or driver holds it"},
    {FtdiCall::OpenDev, -6, FT_IO_ERROR, "the chip did not accept its reset"},
    {FtdiCall::OpenDev, -7, FT_IO_ERROR, "the chip did not accept its baud rate"},
    {FtdiCall::OpenDev, -8, FT_DEVICE_NOT_OPENED,
     "no permission to detach the kernel driver from the device"},
    {FtdiCall::OpenDev, -9, FT_IO_ERROR, "the device descriptor could not be read"},
    {FtdiCall::OpenDev, -10, FT_IO_ERROR, "the configuration descriptor could not be read"},
    {FtdiCall::OpenDev, -11, FT_DEVICE_NOT_OPENED, "the kernel driver could not be detached"},
    {FtdiCall::OpenDev, -12, FT_IO_ERROR, "the active configuration could not be read"},
    {FtdiCall::OpenDev, -13, FT_IO_ERROR, "the latency timer could not be read"},
    {FtdiCall::OpenDev, AnyOtherCode, FT_DEVICE_NOT_OPENED, "unexpected failure"},

    {FtdiCall::Close, -1, FT_IO_ERROR, "the interface could not be released"},
    {FtdiCall::Close, -3, FT_INVALID_HANDLE, "no libftdi context"},
    {FtdiCall::Close, AnyOtherCode, FT_OTHER_ERROR, "unexpected failure"},

    {FtdiCall::SetLatencyTimer, -1, FT_INVALID_PARAMETER, "latency outside 1 to 255 ms"},
    {FtdiCall::SetLatencyTimer, -2, FT_IO_ERROR, "the chip did not accept the latency timer"},
    {FtdiCall::SetLatencyTimer, -3, FT_DEVICE_NOT_OPENED, "the USB device is not open"},
    {FtdiCall::SetLatencyTimer, AnyOtherCode, FT_OTHER_ERROR, "unexpected failure"},

    {FtdiCall::SetBitMode, -1, FT_IO_ERROR, "the chip did not accept the bit mode"},
    {FtdiCall::SetBitMode, -2, FT_DEVICE_NOT_OPENED, "the USB device is not open"},
    {FtdiCall::SetBitMode, AnyOtherCode, FT_OTHER_ERROR, "unexpected failure"},

    {FtdiCall::WriteData, -1, FT_IO_ERROR, "the USB bulk write failed"},
    {FtdiCall::WriteData, -666, FT_DEVICE_NOT_OPENED, "the USB device is not open"},
    {FtdiCall::WriteData, AnyOtherCode, FT_IO_ERROR, "the USB bulk write failed"},

    {FtdiCall::Usb, LIBUSB_ERROR_IO, FT_IO_ERROR, "input/output error"},
    {FtdiCall::Usb, LIBUSB_ERROR_INVALID_PARAM, FT_INVALID_PARAMETER, "invalid parameter"},
    {FtdiCall::Usb, LIBUSB_ERROR_ACCESS, FT_DEVICE_NOT_OPENED, "permission denied"},
    {FtdiCall::Usb, LIBUSB_ERROR_NO_DEVICE, FT_DEVICE_NOT_FOUND, "the device is gone"},
    {FtdiCall::Usb, LIBUSB_ERROR_NOT_FOUND, FT_DEVICE_NOT_FOUND, "not found"},
    {FtdiCall::Usb, LIBUSB_ERROR_BUSY, FT_DEVICE_NOT_OPENED, "the device is busy"},
    {FtdiCall::Usb, LIBUSB_ERROR_TIMEOUT, FT_IO_ERROR, "timed out"},
    {FtdiCall::Usb, LIBUSB_ERROR_OVERFLOW, FT_IO_ERROR, "the device sent more than asked for"},
    {FtdiCall::Usb, LIBUSB_ERROR_PIPE, FT_IO_ERROR, "the device stalled the request"},
    {FtdiCall::Usb, LIBUSB_ERROR_INTERRUPTED, FT_IO_ERROR, "interrupted"},
    {FtdiCall::Usb, LIBUSB_ERROR_NO_MEM, FT_INSUFFICIENT_RESOURCES, "out of memory"},
    {FtdiCall::Usb, LIBUSB_ERROR_NOT_SUPPORTED, FT_NOT_SUPPORTED, "not supported here"},
    {FtdiCall::Usb, AnyOtherCode, FT_OTHER_ERROR, "unexpected failure"},

    {FtdiCall::ReadTransfer, LIBUSB_TRANSFER_ERROR, FT_IO_ERROR, "the transfer failed"},
    {FtdiCall::ReadTransfer, LIBUSB_TRANSFER_TIMED_OUT, FT_IO_ERROR, "the transfer timed out"},
    {FtdiCall::ReadTransfer, LIBUSB_TRANSFER_CANCELLED, FT_IO_ERROR, "the transfer was cancelled"},
    {FtdiCall::ReadTransfer, LIBUSB_TRANSFER_STALL, FT_IO_ERROR, "the endpoint stalled"},
    {FtdiCall::ReadTransfer, LIBUSB_TRANSFER_NO_DEVICE, FT_IO_ERROR, "the module was unplugged"},
    {FtdiCall::ReadTransfer, LIBUSB_TRANSFER_OVERFLOW, FT_IO_ERROR,
     "the device sent more than asked for"},
    {FtdiCall::ReadTransfer, LIBUSB_ERROR_NO_DEVICE, FT_IO_ERROR, "the module was unplugged"},
    {FtdiCall::ReadTransfer, LIBUSB_ERROR_NO_MEM, FT_INSUFFICIENT_RESOURCES, "out of memory"},
    {FtdiCall::ReadTransfer, AnyOtherCode, FT_IO_ERROR, "reading from the module failed"},
};

} // namespace

std::span<const FtdiErrorRow> FtdiErrorTable() {
    return Table;
}

const FtdiErrorRow& LookUpFtdiError(FtdiCall call, int code) {
    const FtdiErrorRow* fallback = nullptr;
    for (const FtdiErrorRow& row : Table) {
        if (row.call != call) {
            continue;
        }
        if (row.code == code) {
            return row;
        }
        if (row.code == AnyOtherCode) {
            fallback = &row;
        }
    }
    // Every call has an AnyOtherCode row; the last row stands in should one ever be missing.
    return fallback != nullptr ? *fallback : *std::prev(std::end(Table));
}

const char* FtdiCallName(FtdiCall call) {
    switch (call) {
    case FtdiCall::Init:
        return "ftdi_init";
    case FtdiCall::FindAll:
        return "ftdi_usb_find_all";
    case FtdiCall::SetInterface:
        return "ftdi_set_interface";
    case FtdiCall::OpenDev:
        return "ftdi_usb_open_dev";
    case FtdiCall::Close:
        return "ftdi_usb_close";
    case FtdiCall::SetLatencyTimer:
        return "ftdi_set_latency_timer";
    case FtdiCall::SetBitMode:
        return "ftdi_set_bitmode";
    case FtdiCall::WriteData:
        return "ftdi_write_data";
    case FtdiCall::Usb:
        return "libusb";
    case FtdiCall::ReadTransfer:
        return "libusb bulk read";
    }
    return "libftdi";
}

QString DescribeFtdiError(FtdiCall call, int code, const char* libraryMessage) {
    const FtdiErrorRow& row = LookUpFtdiError(call, code);
    QString text = QStringLiteral("%1 failed with %2: %3")
                       .arg(QString::fromLatin1(FtdiCallName(call)))
                       .arg(code)
                       .arg(QString::fromLatin1(row.meaning));
    if (libraryMessage != nullptr && *libraryMessage != '\0') {
        text += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(libraryMessage));
    }
    return text;
}

FtdiOutcome FtdiOutcome::Failure(FtdiCall call, int code, const char* libraryMessage) {
    return {LookUpFtdiError(call, code).status, DescribeFtdiError(call, code, libraryMessage)};
}
