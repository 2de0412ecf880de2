#pragma once

#include "meter/D2xx.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One FTDI interface on the simulated bus.
struct UsbDevice {
    std::string description;
    bool meterInterface = false; // its low data byte carries the serial ADC
    bool onMeterModule = false;  // leaves the bus when the meter module is unplugged
};

// The FTDI devices the simulated driver sees, and the handles it has given out.
//
// Unplugging the meter module takes its interfaces off the bus: they are no longer counted, listed
// or openable (FT_DEVICE_NOT_FOUND), and every handle open on them goes stale. A stale handle
// answers FT_IO_ERROR to every I/O call, as the vendor driver does once the device has gone, until
// it is closed; closing it frees it and answers FT_DEVICE_NOT_FOUND. Plugging the module back in
// brings fresh interfaces (a power cycle) that must be opened anew; old handles stay stale. Handles
// never issued or already closed give FT_INVALID_HANDLE. A device already open gives
// FT_DEVICE_NOT_OPENED to a second open.
class UsbDeviceList {
public:
    static constexpr std::string_view MeterDescription = "DLP2232M A";

    UsbDeviceList();

    // The DLP2232M module: interface A carries the meter, interface B is unused.
    static std::vector<UsbDevice> DefaultModule();

    // Replaces the list; every handle given out so far becomes invalid.
    void SetDevices(std::vector<UsbDevice> devices);
    // Shorthand: an entry described exactly "DLP2232M A" is the meter interface; entries whose
    // description begins with "DLP2232M" sit on the meter module; the rest are other devices.
    void SetDescriptions(const std::vector<std::string>& descriptions);
    const std::vector<UsbDevice>& Devices() const { return devices_; }

    void SetModuleAttached(bool attached);
    bool ModuleAttached() const { return attached_; }

    // Devices on the bus, and the list entry of the one at a bus index.
    DWORD Count() const;
    std::optional<std::size_t> DeviceAt(DWORD busIndex) const;

    // Opens the first device on the bus with exactly this description.
    FT_STATUS Open(std::string_view description, FT_HANDLE& handle, std::size_t& device);
    FT_STATUS Close(FT_HANDLE handle);
    // The list entry behind an open handle: FT_OK, FT_INVALID_HANDLE or FT_IO_ERROR (stale).
    FT_STATUS Resolve(FT_HANDLE handle, std::size_t& device) const;
    bool IsOpen(std::size_t device) const;

    // Changes whenever the list is replaced, and for a device whenever it leaves the bus, so
    // whoever keeps per-device state knows when to start it afresh.
    uint64_t Revision() const { return revision_; }
    uint64_t PowerCycles(std::size_t device) const;

private:
    struct OpenHandle {
        std::size_t device = 0;
        uint64_t powerCycle = 0;
    };

    bool OnBus(std::size_t device) const;
    bool Current(const OpenHandle& handle) const;

    std::vector<UsbDevice> devices_;
    std::vector<uint64_t> powerCycles_;
    std::vector<bool> open_;
    std::map<uintptr_t, OpenHandle> handles_;
    uintptr_t nextHandle_ = 1;
    uint64_t revision_ = 0;
    bool attached_ = true;
};
