#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SimulatedDriver;

// What a test may change on the simulated USB bus behind the stand-in libusb-1.0. The stand-in
// holds one bus for the whole process and hands it out through the C function named below, which
// a test looks up with dlsym.
class UsbStandinControl {
public:
    // The meter modules' insides: their device list (how many there are, unplugging one), ADCs,
    // RF sources, fault plan and call trace. Each module of the list is a USB device of its own.
    virtual SimulatedDriver& Meter() = 0;
    // Opening the module fails with LIBUSB_ERROR_ACCESS, as for a user no udev rule covers.
    virtual void SetAccessDenied(bool denied) = 0;
    // Another program holds interface `interfaceIndex` (0 is A), so claiming it fails with
    // LIBUSB_ERROR_BUSY. False when the interface cannot be taken or given back.
    virtual bool SetInterfaceBusy(int interfaceIndex, bool busy) = 0;
    // A new, attached, healthy module; whatever was opened on the old one is gone.
    virtual void Reset() = 0;

    // The first module's address on its bus (see UsbModuleLocation); while it is unplugged, the one
    // it gets when plugged back in.
    virtual uint8_t DeviceAddress() = 0;
    // Transfers still pending when their handle was closed: a program that stops its reads before
    // closing leaves none.
    virtual std::size_t TransfersDroppedAtClose() const = 0;

    // The libusb calls made since the last Reset, by function name ("libusb_open"), oldest
    // first. Transfers note their direction ("libusb_control_transfer in"), and a transfer given
    // back in event handling counts as a call of its own: "transfer completion".
    virtual std::vector<std::string> UsbCalls() const = 0;
    // The `call`-th of them (counting from 1) fails with the libusb error `code` and does nothing
    // else; a completion comes back with the transfer status for that error and no bytes.
    virtual void FailUsbCall(std::size_t call, int code) = 0;
    // The `call`-th moves only half of its bytes: a bulk OUT transfer gets half of them to the
    // chip, a control transfer gives back half of its data, and a completion brings half of the
    // payload the chip had for it, the rest following in the next transfer.
    virtual void HalveUsbCall(std::size_t call) = 0;

protected:
    ~UsbStandinControl() = default;
};

inline constexpr const char* UsbStandinControlSymbol = "WattlineUsbStandin_Control";
using UsbStandinControlEntry = UsbStandinControl* (*)();
