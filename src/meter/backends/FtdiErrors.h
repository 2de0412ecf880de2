#pragma once

#include "meter/D2xx.h"

#include <QString>

#include <climits>
#include <span>

// The libftdi1 and libusb calls whose failures the libftdi1 backend reports.
enum class FtdiCall {
    Init,            // ftdi_init
    FindAll,         // ftdi_usb_find_all
    SetInterface,    // ftdi_set_interface
    OpenDev,         // ftdi_usb_open_dev
    Close,           // ftdi_usb_close
    SetLatencyTimer, // ftdi_set_latency_timer
    SetBitMode,      // ftdi_set_bitmode
    WriteData,       // ftdi_write_data
    Usb,             // libusb calls of our own: open, string descriptor, configuration
    ReadTransfer,    // background bulk IN: submission error or transfer status
};

// Stands for every code of a call that has no row of its own.
inline constexpr int AnyOtherCode = INT_MIN;

struct FtdiErrorRow {
    FtdiCall call;
    int code;
    FT_STATUS status;
    const char* meaning;
};

// Every failure code of the calls above and the vendor library's status that reports it.
std::span<const FtdiErrorRow> FtdiErrorTable();

// The row for a failed call: its own, or the call's AnyOtherCode row.
const FtdiErrorRow& LookUpFtdiError(FtdiCall call, int code);

// The function's name as the user may look it up.
const char* FtdiCallName(FtdiCall call);

// A call's outcome as the vendor library would report it, with a line for the user on failure.
struct FtdiOutcome {
    FT_STATUS status = FT_OK;
    QString detail;
    // The module is there, but this user may not open it.
    bool accessDenied = false;

    bool Ok() const { return status == FT_OK; }
    static FtdiOutcome Failure(FtdiCall call, int code, const char* libraryMessage = nullptr);
};

// One line for the user: which call failed, its code and what it means, with the library's own
// message where there is one.
QString DescribeFtdiError(FtdiCall call, int code, const char* libraryMessage = nullptr);
