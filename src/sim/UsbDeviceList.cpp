#include "sim/UsbDeviceList.h"

#include <algorithm>
#include <utility>

namespace {

uintptr_t HandleKey(FT_HANDLE handle) {
    return reinterpret_cast<uintptr_t>(handle);
}

// The meter modules sit on hub ports 2, 3, ...; other devices listed by description on ports
// from 0x100 up, out of their way.
constexpr DWORD FirstModulePort = 2;
constexpr DWORD FirstOtherPort = 0x100;

char InterfaceLetter(int interfaceIndex) {
    return static_cast<char>('A' + interfaceIndex);
}

} // namespace

UsbDeviceList::UsbDeviceList() {
    SetDevices(DefaultModule());
}

std::string UsbDeviceList::ModuleSerial(std::size_t module) {
    std::string digits = std::to_string(module + 1);
    return "DL" + std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') + digits;
}

DWORD UsbDeviceList::ModuleLocation(std::size_t module, int interfaceIndex) {
    return (FirstModulePort + static_cast<DWORD>(module)) * 16 +
           static_cast<DWORD>(interfaceIndex) + 1;
}

std::vector<UsbDevice> UsbDeviceList::Modules(std::size_t count, bool shareSerial) {
    std::vector<UsbDevice> devices;
    for (std::size_t module = 0; module < count; ++module) {
        const std::string serial = ModuleSerial(shareSerial ? 0 : module);
        devices.push_back({std::string(MeterDescription), true, true, serial + InterfaceLetter(0),
                           module, ModuleLocation(module, 0)});
        devices.push_back({"DLP2232M B", false, true, serial + InterfaceLetter(1), module,
                           ModuleLocation(module, 1)});
    }
    return devices;
}

void UsbDeviceList::SetDevices(std::vector<UsbDevice> devices) {
    devices_ = std::move(devices);
    powerCycles_.assign(devices_.size(), 0);
    open_.assign(devices_.size(), false);
    handles_.clear();
    ++revision_;
}

void UsbDeviceList::SetDescriptions(const std::vector<std::string>& descriptions) {
    std::vector<UsbDevice> devices;
    devices.reserve(descriptions.size());
    int onModule = 0;
    DWORD otherPort = FirstOtherPort;
    for (const std::string& description : descriptions) {
        UsbDevice device{description, description == MeterDescription,
                         description.starts_with("DLP2232M")};
        if (device.onMeterModule) {
            device.serial = ModuleSerial(0) + InterfaceLetter(onModule);
            device.location = ModuleLocation(0, onModule);
            ++onModule;
        } else {
            device.serial = "FT" + std::to_string(otherPort);
            device.location = otherPort * 16 + 1;
            ++otherPort;
        }
        devices.push_back(std::move(device));
    }
    SetDevices(std::move(devices));
}

std::size_t UsbDeviceList::ModuleCount() const {
    std::size_t count = 0;
    for (const UsbDevice& device : devices_) {
        if (device.onMeterModule) {
            count = std::max(count, device.module + 1);
        }
    }
    return count;
}

void UsbDeviceList::SetModuleAttached(std::size_t module, bool attached) {
    if (attached == ModuleAttached(module)) {
        return;
    }
    if (attached) {
        unplugged_.erase(module);
        return;
    }
    unplugged_.insert(module);
    for (std::size_t device = 0; device < devices_.size(); ++device) {
        if (devices_[device].onMeterModule && devices_[device].module == module) {
            ++powerCycles_[device];
            open_[device] = false;
        }
    }
}

bool UsbDeviceList::OnBus(std::size_t device) const {
    const UsbDevice& entry = devices_[device];
    return !entry.onMeterModule || ModuleAttached(entry.module);
}

bool UsbDeviceList::Current(const OpenHandle& handle) const {
    return handle.device < devices_.size() && OnBus(handle.device) &&
           powerCycles_[handle.device] == handle.powerCycle;
}

DWORD UsbDeviceList::Count() const {
    DWORD count = 0;
    for (std::size_t device = 0; device < devices_.size(); ++device) {
        count += OnBus(device) ? 1 : 0;
    }
    return count;
}

std::optional<std::size_t> UsbDeviceList::DeviceAt(DWORD busIndex) const {
    DWORD seen = 0;
    for (std::size_t device = 0; device < devices_.size(); ++device) {
        if (!OnBus(device)) {
            continue;
        }
        if (seen == busIndex) {
            return device;
        }
        ++seen;
    }
    return std::nullopt;
}

FT_STATUS UsbDeviceList::Open(std::string_view description, FT_HANDLE& handle,
                              std::size_t& device) {
    return OpenFirst(
        [description](const UsbDevice& entry) { return entry.description == description; }, handle,
        device);
}

FT_STATUS UsbDeviceList::OpenBySerial(std::string_view serial, FT_HANDLE& handle,
                                      std::size_t& device) {
    return OpenFirst([serial](const UsbDevice& entry) { return entry.serial == serial; }, handle,
                     device);
}

FT_STATUS UsbDeviceList::OpenByLocation(DWORD location, FT_HANDLE& handle, std::size_t& device) {
    return OpenFirst([location](const UsbDevice& entry) { return entry.location == location; },
                     handle, device);
}

FT_STATUS UsbDeviceList::OpenFirst(const std::function<bool(const UsbDevice&)>& matches,
                                   FT_HANDLE& handle, std::size_t& device) {
    for (std::size_t candidate = 0; candidate < devices_.size(); ++candidate) {
        if (!OnBus(candidate) || !matches(devices_[candidate])) {
            continue;
        }
        if (open_[candidate]) {
            return FT_DEVICE_NOT_OPENED;
        }
        const uintptr_t key = nextHandle_++;
        handles_[key] = {candidate, powerCycles_[candidate]};
        open_[candidate] = true;
        handle = reinterpret_cast<FT_HANDLE>(key);
        device = candidate;
        return FT_OK;
    }
    return FT_DEVICE_NOT_FOUND;
}

FT_STATUS UsbDeviceList::Close(FT_HANDLE handle) {
    const auto found = handles_.find(HandleKey(handle));
    if (found == handles_.end()) {
        return FT_INVALID_HANDLE;
    }
    // The handle is freed either way; a module that has gone since cannot say it closed.
    const bool current = Current(found->second);
    if (current) {
        open_[found->second.device] = false;
    }
    handles_.erase(found);
    return current ? FT_OK : FT_DEVICE_NOT_FOUND;
}

FT_STATUS UsbDeviceList::Resolve(FT_HANDLE handle, std::size_t& device) const {
    const auto found = handles_.find(HandleKey(handle));
    if (found == handles_.end()) {
        return FT_INVALID_HANDLE;
    }
    if (!Current(found->second)) {
        return FT_IO_ERROR;
    }
    device = found->second.device;
    return FT_OK;
}

bool UsbDeviceList::IsOpen(std::size_t device) const {
    return device < open_.size() && open_[device];
}

uint64_t UsbDeviceList::PowerCycles(std::size_t device) const {
    return device < powerCycles_.size() ? powerCycles_[device] : 0;
}
