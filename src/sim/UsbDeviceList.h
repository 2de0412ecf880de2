#pragma once

#include "meter/D2xx.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// One FTDI interface on the simulated bus.
struct UsbDevice {
    std::string description;
    bool meterInterface = false; // its low data byte carries the serial ADC
    bool onMeterModule = false;  // leaves the bus when its meter module is unplugged
    // The serial number the library lists for it: an FT2232's is its chip's with the interface's
    // letter appended. Two modules may share one (a cloned or unprogrammed EEPROM).
    std::string serial{};
    // The meter module it sits on, 0 the first, when it sits on one; each module has its own
    // converter and RF source.
    std::size_t module = 0;
    // Where it is plugged in, as the library's location id: the module's hub port times 16 plus
    // the interface's number from 1. Different for every interface on the bus.
    DWORD location = 0;
};

// The FTDI devices the simulated driver sees, and the handles it has given out.
//
// Unplugging a meter module takes its interfaces off the bus: they are no longer counted, listed
// or openable (FT_DEVICE_NOT_FOUND), and every handle open on them goes stale. A stale handle
// answers FT_IO_ERROR to every I/O call, as the vendor driver does once the device has gone, until
// it is closed; closing it frees it and answers FT_DEVICE_NOT_FOUND. Plugging the module back in
// brings fresh interfaces (a power cycle) that must be opened anew; old handles stay stale. Handles
// never issued or already closed give FT_INVALID_HANDLE. A device already open gives
// FT_DEVICE_NOT_OPENED to a second open. The other modules stay as they are throughout.
class UsbDeviceList {
public:
    static constexpr std::string_view MeterDescription = "DLP2232M A";

    UsbDeviceList();

    // `count` DLP2232M modules, told apart by their serial numbers (ModuleSerial) and hub ports:
    // on each, interface A carries a meter and interface B is unused. With `shareSerial` every
    // module has the first's serial, as modules with cloned EEPROMs do, and only the ports tell
    // them apart.
    static std::vector<UsbDevice> Modules(std::size_t count, bool shareSerial = false);
    // The one module of a single meter.
    static std::vector<UsbDevice> DefaultModule() { return Modules(1); }
    // The chip serial of the module-th module Modules makes: DL000001 for the first.
    static std::string ModuleSerial(std::size_t module);
    // The location id of a module's interface (0 is A).
    static DWORD ModuleLocation(std::size_t module, int interfaceIndex);

    // Replaces the list; every handle given out so far becomes invalid.
    void SetDevices(std::vector<UsbDevice> devices);
    // Shorthand: an entry described exactly "DLP2232M A" is the meter interface; entries whose
    // description begins with "DLP2232M" sit on the first meter module, their serials and
    // locations that module's in order; the rest are other devices.
    void SetDescriptions(const std::vector<std::string>& descriptions);
    const std::vector<UsbDevice>& Devices() const { return devices_; }
    // One more than the highest module any entry sits on; 0 when none does.
    std::size_t ModuleCount() const;

    // The first module, or any one; plugging in and out survives a new list.
    void SetModuleAttached(bool attached) { SetModuleAttached(0, attached); }
    bool ModuleAttached() const { return ModuleAttached(0); }
    void SetModuleAttached(std::size_t module, bool attached);
    bool ModuleAttached(std::size_t module) const { return !unplugged_.contains(module); }

    // Devices on the bus, and the list entry of the one at a bus index.
    DWORD Count() const;
    std::optional<std::size_t> DeviceAt(DWORD busIndex) const;

    // Open the first device on the bus with exactly this description, serial number or location.
    FT_STATUS Open(std::string_view description, FT_HANDLE& handle, std::size_t& device);
    FT_STATUS OpenBySerial(std::string_view serial, FT_HANDLE& handle, std::size_t& device);
    FT_STATUS OpenByLocation(DWORD location, FT_HANDLE& handle, std::size_t& device);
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
    FT_STATUS OpenFirst(const std::function<bool(const UsbDevice&)>& matches, FT_HANDLE& handle,
                        std::size_t& device);

    std::vector<UsbDevice> devices_;
    std::vector<uint64_t> powerCycles_;
    std::vector<bool> open_;
    std::map<uintptr_t, OpenHandle> handles_;
    uintptr_t nextHandle_ = 1;
    uint64_t revision_ = 0;
    std::set<std::size_t> unplugged_;
};
