#include "SimulatedUsbBus.h"

#include <libusb-1.0/libusb.h>

#include <vector>

namespace {

constexpr uint8_t FirstAddress = 7;
// Addresses run from 1 to 127; a re-plugged device gets the next one.
constexpr uint64_t AddressesInUse = 120;

bool ValidInterface(int interfaceIndex) {
    return interfaceIndex >= 0 && interfaceIndex < ft2232::Interfaces;
}

} // namespace

SimulatedUsbBus& SimulatedUsbBus::Instance() {
    static SimulatedUsbBus bus;
    return bus;
}

void SimulatedUsbBus::Reset() {
    meter_ = std::make_unique<SimulatedDriver>();
    ++generation_;
    accessDenied_ = false;
    busy_.fill(nullptr);
    droppedAtClose_ = 0;
    calls_.Clear();
}

ModuleIdentity SimulatedUsbBus::Identity() {
    const UsbDeviceList& list = meter_->Devices();
    uint64_t plug = 0;
    for (std::size_t entry = 0; entry < list.Devices().size(); ++entry) {
        if (list.Devices()[entry].onMeterModule) {
            plug = list.PowerCycles(entry);
            break;
        }
    }
    return {generation_, list.Revision(), plug};
}

std::optional<ModuleIdentity> SimulatedUsbBus::Attached() {
    if (!meter_->Devices().ModuleAttached() || !InterfaceDescription(0).has_value()) {
        return std::nullopt;
    }
    return Identity();
}

uint8_t SimulatedUsbBus::AddressOf(const ModuleIdentity& module) {
    return static_cast<uint8_t>(FirstAddress + module.plug % AddressesInUse);
}

std::optional<std::string> SimulatedUsbBus::InterfaceDescription(int interfaceIndex) {
    if (!ValidInterface(interfaceIndex)) {
        return std::nullopt;
    }
    int seen = 0;
    for (const UsbDevice& entry : meter_->Devices().Devices()) {
        if (!entry.onMeterModule) {
            continue;
        }
        if (seen == interfaceIndex) {
            return entry.description;
        }
        ++seen;
    }
    return std::nullopt;
}

int SimulatedUsbBus::Claim(int interfaceIndex, FT_HANDLE& port) {
    const std::optional<std::string> description = InterfaceDescription(interfaceIndex);
    if (!description) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    // The driver's open takes the description through a non-const pointer.
    std::vector<char> text(description->begin(), description->end());
    text.push_back('\0');
    switch (meter_->FT_OpenEx(text.data(), FT_OPEN_BY_DESCRIPTION, &port)) {
    case FT_OK:
        return LIBUSB_SUCCESS;
    case FT_DEVICE_NOT_OPENED: // the driver's answer for an interface someone has open
        return LIBUSB_ERROR_BUSY;
    case FT_DEVICE_NOT_FOUND:
        return LIBUSB_ERROR_NO_DEVICE;
    default:
        return LIBUSB_ERROR_IO;
    }
}

bool SimulatedUsbBus::SetInterfaceBusy(int interfaceIndex, bool busy) {
    if (!ValidInterface(interfaceIndex)) {
        return false;
    }
    FT_HANDLE& holder = busy_[static_cast<std::size_t>(interfaceIndex)];
    if (!busy) {
        if (holder != nullptr) {
            Release(holder);
            holder = nullptr;
        }
        return true;
    }
    if (holder != nullptr) {
        return true;
    }
    if (Claim(interfaceIndex, holder) != LIBUSB_SUCCESS) {
        holder = nullptr;
        return false;
    }
    return true;
}
