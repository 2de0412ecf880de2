#pragma once

#include "Ft2232Descriptors.h"
#include "UsbCallPlan.h"
#include "UsbStandinControl.h"
#include "meter/D2xx.h"
#include "sim/SimClock.h"
#include "sim/SimulatedDriver.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Which module, and which plugging-in of it, a device object stands for: resetting the bus,
// replacing the device list or re-plugging the module makes a new one.
struct ModuleIdentity {
    uint64_t bus = 0;
    uint64_t list = 0;
    uint64_t plug = 0;
    std::size_t module = 0; // UsbDevice::module of its interfaces
    bool operator==(const ModuleIdentity&) const = default;
};

// The USB bus the stand-in libusb sees: the meter modules and nothing else, each on a port of its
// own (UsbModuleLocation). A module's interfaces are the simulated driver's device-list entries
// that sit on it, in order (interface A first), and its serial string is its interface A's listed
// serial without the letter; claiming an interface opens that entry in the driver by its location,
// so the driver's handle rules (one opener at a time, handles going stale on unplugging) are the
// chip's.
class SimulatedUsbBus final : public UsbStandinControl {
public:
    static SimulatedUsbBus& Instance();

    SimulatedDriver& Meter() override { return *meter_; }
    void SetAccessDenied(bool denied) override { accessDenied_ = denied; }
    bool SetInterfaceBusy(int interfaceIndex, bool busy) override;
    void Reset() override;
    uint8_t DeviceAddress() override { return AddressOf(Identity(0)); }
    std::size_t TransfersDroppedAtClose() const override { return droppedAtClose_; }
    std::vector<std::string> UsbCalls() const override { return calls_.Calls(); }
    void FailUsbCall(std::size_t call, int code) override { calls_.Fail(call, code); }
    void HalveUsbCall(std::size_t call) override { calls_.Halve(call); }

    // Counts a libusb call and gives what is planned for it.
    UsbCallPlan::Planned BeginCall(const char* name) { return calls_.Begin(name); }
    UsbCallPlan::Planned NextCall() const { return calls_.Next(); }

    // The modules on the bus now, in the order of the list: those plugged in with an interface A.
    std::vector<ModuleIdentity> Attached();
    bool Present(const ModuleIdentity& module);
    bool AccessDenied() const { return accessDenied_; }
    // Different for every module on the bus, and for every plugging-in of one.
    uint8_t AddressOf(const ModuleIdentity& module) const;
    std::string SerialOf(const ModuleIdentity& module) const;

    // Opens the entry of a module's interface in the simulated driver; a libusb error code.
    int Claim(const ModuleIdentity& module, int interfaceIndex, FT_HANDLE& port);
    void Release(FT_HANDLE port) { meter_->FT_Close(port); }
    // The chip's time, from the simulated link's clock.
    SimTime Now() { return meter_->Link().Now(); }
    void CountDroppedAtClose(std::size_t transfers) { droppedAtClose_ += transfers; }

private:
    ModuleIdentity Identity(std::size_t module) const;
    // The device-list entry of a module's interface.
    const UsbDevice* InterfaceEntry(std::size_t module, int interfaceIndex) const;

    std::unique_ptr<SimulatedDriver> meter_ = std::make_unique<SimulatedDriver>();
    uint64_t generation_ = 0;
    bool accessDenied_ = false;
    std::array<FT_HANDLE, ft2232::Interfaces> busy_{};
    std::size_t droppedAtClose_ = 0;
    UsbCallPlan calls_;
};
