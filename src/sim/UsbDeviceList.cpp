#include "sim/UsbDeviceList.h"

#include <utility>

namespace {

uintptr_t HandleKey(FT_HANDLE handle) {
    return reinterpret_cast<uintptr_t>(handle);
}

} // namespace

UsbDeviceList::UsbDeviceList() {
    SetDevices(DefaultModule());
}

std::vector<UsbDevice> UsbDeviceList::DefaultModule() {
    return {
        {std::string(MeterDescription), true, true},
        {"DLP2232M B", false, true},
    };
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
    for (const std::string& description : descriptions) {
        devices.push_back(
            {description, description == MeterDescription, description.starts_with("DLP2232M")});
    }
    SetDevices(std::move(devices));
}

void UsbDeviceList::SetModuleAttached(bool attached) {
    if (attached == attached_) {
        return;
    }
    attached_ = attached;
    if (attached) {
        return;
    }
    for (std::size_t device = 0; device < devices_.size(); ++device) {
        if (devices_[device].onMeterModule) {
            ++powerCycles_[device];
            open_[device] = false;
        }
    }
}

bool UsbDeviceList::OnBus(std::size_t device) const {
    return attached_ || !devices_[device].onMeterModule;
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
    for (std::size_t candidate = 0; candidate < devices_.size(); ++candidate) {
        if (!OnBus(candidate) || devices_[candidate].description != description) {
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
