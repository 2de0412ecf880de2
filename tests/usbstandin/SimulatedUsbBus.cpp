#include "SimulatedUsbBus.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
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

ModuleIdentity SimulatedUsbBus::Identity(std::size_t module) const {
    const UsbDeviceList& list = meter_->Devices();
    uint64_t plug = 0;
    for (std::size_t entry = 0; entry < list.Devices().size(); ++entry) {
        const UsbDevice& device = list.Devices()[entry];
        if (device.onMeterModule && device.module == module) {
            plug = list.PowerCycles(entry);
            break;
        }
    }
    return {generation_, list.Revision(), plug, module};
}

std::vector<ModuleIdentity> SimulatedUsbBus::Attached() {
    std::vector<ModuleIdentity> attached;
    const UsbDeviceList& list = meter_->Devices();
    for (std::size_t module = 0; module < list.ModuleCount(); ++module) {
        if (list.ModuleAttached(module) && InterfaceEntry(module, 0) != nullptr) {
            attached.push_back(Identity(module));
        }
    }
    return attached;
}

bool SimulatedUsbBus::Present(const ModuleIdentity& module) {
    const UsbDeviceList& list = meter_->Devices();
    return list.ModuleAttached(module.module) && InterfaceEntry(module.module, 0) != nullptr &&
           Identity(module.module) == module;
}

uint8_t SimulatedUsbBus::AddressOf(const ModuleIdentity& module) const {
    const uint64_t modules = std::max<std::size_t>(meter_->Devices().ModuleCount(), 1);
    return static_cast<uint8_t>(FirstAddress +
                                (module.module + modules * module.plug) % AddressesInUse);
}

std::string SimulatedUsbBus::SerialOf(const ModuleIdentity& module) const {
    const UsbDevice* first = InterfaceEntry(module.module, 0);
    if (first == nullptr || first->serial.empty()) {
        return {};
    }
    // The driver lists an FT2232's interfaces under the chip's serial with their letters.
    return first->serial.substr(0, first->serial.size() - 1);
}

const UsbDevice* SimulatedUsbBus::InterfaceEntry(std::size_t module, int interfaceIndex) const {
    if (!ValidInterface(interfaceIndex)) {
        return nullptr;
    }
    int seen = 0;
    for (const UsbDevice& entry : meter_->Devices().Devices()) {
        if (!entry.onMeterModule || entry.module != module) {
            continue;
        }
        if (seen == interfaceIndex) {
            return &entry;
        }
        ++seen;
    }
    return nullptr;
}

int SimulatedUsbBus::Claim(const ModuleIdentity& module, int interfaceIndex, FT_HANDLE& port) {
    const UsbDevice* entry = InterfaceEntry(module.module, interfaceIndex);
    if (entry == nullptr) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    switch (meter_->FT_OpenEx(reinterpret_cast<void*>(uintptr_t{entry->location}),
                              FT_OPEN_BY_LOCATION, &port)) {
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
    if (Claim(Identity(0), interfaceIndex, holder) != LIBUSB_SUCCESS) {
        holder = nullptr;
        return false;
    }
    return true;
}
