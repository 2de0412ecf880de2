// libusb-1.0's library set-up, device list, descriptors, and opening and claiming, over the
// simulated bus.

#include "LibusbObjects.h"
#include "UsbModuleLocation.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

namespace {

// Listing again while a device object is still referenced gives that object, as libusb does.
libusb_device* DeviceFor(libusb_context& context, const ModuleIdentity& module) {
    for (libusb_device* device : context.devices) {
        if (device->module == module) {
            return libusb_ref_device(device);
        }
    }
    auto* device =
        new libusb_device{&context, module, SimulatedUsbBus::Instance().AddressOf(module), 1};
    context.devices.push_back(device);
    return device;
}

bool ValidInterface(int interfaceNumber) {
    return interfaceNumber >= 0 && interfaceNumber < ft2232::Interfaces;
}

} // namespace

int LIBUSB_CALL libusb_init(libusb_context** context) {
    if (const int failed = standin::PlannedFailure("libusb_init")) {
        return failed;
    }
    if (context == nullptr) {
        standin::AcquireDefaultContext();
        return LIBUSB_SUCCESS;
    }
    *context = new libusb_context;
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_exit(libusb_context* context) {
    if (context == nullptr || context == standin::ContextOf(nullptr)) {
        context = standin::ReleaseDefaultContext();
    }
    if (context == nullptr) {
        return;
    }
    for (libusb_device* device : context->devices) {
        device->context = nullptr;
    }
    delete context;
}

ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context* context, libusb_device*** list) {
    if (const int failed = standin::PlannedFailure("libusb_get_device_list")) {
        return failed;
    }
    libusb_context* resolved = standin::ContextOf(context);
    if (resolved == nullptr || list == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    std::vector<libusb_device*> found;
    for (const ModuleIdentity& module : SimulatedUsbBus::Instance().Attached()) {
        found.push_back(DeviceFor(*resolved, module));
    }
    auto** devices = new libusb_device*[found.size() + 1];
    std::copy(found.begin(), found.end(), devices);
    devices[found.size()] = nullptr;
    *list = devices;
    return static_cast<ssize_t>(found.size());
}

void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int unref_devices) {
    if (list == nullptr) {
        return;
    }
    if (unref_devices != 0) {
        for (libusb_device** device = list; *device != nullptr; ++device) {
            libusb_unref_device(*device);
        }
    }
    delete[] list;
}

libusb_device* LIBUSB_CALL libusb_ref_device(libusb_device* device) {
    if (device != nullptr) {
        ++device->references;
    }
    return device;
}

void LIBUSB_CALL libusb_unref_device(libusb_device* device) {
    if (device == nullptr || --device->references > 0) {
        return;
    }
    if (device->context != nullptr) {
        std::erase(device->context->devices, device);
    }
    delete device;
}

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* device,
                                             libusb_device_descriptor* descriptor) {
    if (const int failed = standin::PlannedFailure("libusb_get_device_descriptor")) {
        return failed;
    }
    if (device == nullptr || descriptor == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    *descriptor = ft2232::DeviceDescriptor();
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_get_config_descriptor(libusb_device* device, uint8_t config_index,
                                             libusb_config_descriptor** config) {
    if (const int failed = standin::PlannedFailure("libusb_get_config_descriptor")) {
        return failed;
    }
    if (device == nullptr || config == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (config_index != 0) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    *config = ft2232::NewConfigDescriptor();
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_get_active_config_descriptor(libusb_device* device,
                                                    libusb_config_descriptor** config) {
    if (const int failed = standin::PlannedFailure("libusb_get_active_config_descriptor")) {
        return failed;
    }
    return libusb_get_config_descriptor(device, 0, config);
}

void LIBUSB_CALL libusb_free_config_descriptor(libusb_config_descriptor* config) {
    if (config != nullptr) {
        ft2232::FreeConfigDescriptor(config);
    }
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device* /*device*/) {
    return UsbModuleLocation::Bus;
}

uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* device) {
    return device != nullptr ? device->address : 0;
}

int LIBUSB_CALL libusb_get_port_numbers(libusb_device* device, uint8_t* port_numbers,
                                        int port_numbers_len) {
    if (const int failed = standin::PlannedFailure("libusb_get_port_numbers")) {
        return failed;
    }
    if (device == nullptr || port_numbers == nullptr || port_numbers_len <= 0) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    const std::array<uint8_t, 1> path{UsbModuleLocation::PortOf(device->module.module)};
    if (static_cast<std::size_t>(port_numbers_len) < path.size()) {
        return LIBUSB_ERROR_OVERFLOW;
    }
    std::copy(path.begin(), path.end(), port_numbers);
    return static_cast<int>(path.size());
}

int LIBUSB_CALL libusb_open(libusb_device* device, libusb_device_handle** handle) {
    if (const int failed = standin::PlannedFailure("libusb_open")) {
        return failed;
    }
    if (device == nullptr || handle == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    SimulatedUsbBus& bus = SimulatedUsbBus::Instance();
    if (!bus.Present(device->module)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    if (bus.AccessDenied()) {
        return LIBUSB_ERROR_ACCESS;
    }
    *handle = new libusb_device_handle{libusb_ref_device(device), {}};
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_close(libusb_device_handle* handle) {
    if (handle == nullptr) {
        return;
    }
    SimulatedUsbBus& bus = SimulatedUsbBus::Instance();
    // As libusb does, transfers still pending are dropped without their callbacks.
    bus.CountDroppedAtClose(standin::ForgetTransfersOf(*handle));
    for (const std::optional<ClaimedInterface>& claimed : handle->claimed) {
        if (claimed.has_value()) {
            bus.Release(claimed->port);
        }
    }
    libusb_unref_device(handle->device);
    delete handle;
}

int LIBUSB_CALL libusb_get_configuration(libusb_device_handle* handle, int* config) {
    if (const int failed = standin::PlannedFailure("libusb_get_configuration")) {
        return failed;
    }
    if (handle == nullptr || config == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (!standin::Present(*handle)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    *config = ft2232::ConfigurationValue;
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_set_configuration(libusb_device_handle* handle, int configuration) {
    if (const int failed = standin::PlannedFailure("libusb_set_configuration")) {
        return failed;
    }
    if (handle == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (!standin::Present(*handle)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    if (configuration != ft2232::ConfigurationValue) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    const bool anyClaimed = std::any_of(handle->claimed.begin(), handle->claimed.end(),
                                        [](const auto& claimed) { return claimed.has_value(); });
    return anyClaimed ? LIBUSB_ERROR_BUSY : LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* handle, int interface_number) {
    if (const int failed = standin::PlannedFailure("libusb_claim_interface")) {
        return failed;
    }
    if (handle == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (!ValidInterface(interface_number)) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    if (!standin::Present(*handle)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    std::optional<ClaimedInterface>& slot =
        handle->claimed[static_cast<std::size_t>(interface_number)];
    if (slot.has_value()) {
        return LIBUSB_SUCCESS;
    }
    SimulatedUsbBus& bus = SimulatedUsbBus::Instance();
    FT_HANDLE port = nullptr;
    const int code = bus.Claim(handle->device->module, interface_number, port);
    if (code != LIBUSB_SUCCESS) {
        return code;
    }
    slot = ClaimedInterface{port, bus.Now()};
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle* handle, int interface_number) {
    if (const int failed = standin::PlannedFailure("libusb_release_interface")) {
        return failed;
    }
    if (handle == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (!ValidInterface(interface_number)) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    std::optional<ClaimedInterface>& slot =
        handle->claimed[static_cast<std::size_t>(interface_number)];
    if (!slot.has_value()) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    SimulatedUsbBus::Instance().Release(slot->port);
    slot.reset();
    // The kernel cannot release an interface of a device that has gone.
    return standin::Present(*handle) ? LIBUSB_SUCCESS : LIBUSB_ERROR_NO_DEVICE;
}

int LIBUSB_CALL libusb_detach_kernel_driver(libusb_device_handle* handle, int interface_number) {
    if (const int failed = standin::PlannedFailure("libusb_detach_kernel_driver")) {
        return failed;
    }
    if (handle == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (!ValidInterface(interface_number)) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    if (!standin::Present(*handle)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    // No kernel driver is bound to the module. libftdi reads errno after a failed detach and takes
    // EPERM for a permission problem, so errno says what the kernel says here.
    errno = ENODATA;
    return LIBUSB_ERROR_NOT_FOUND;
}

int LIBUSB_CALL libusb_set_auto_detach_kernel_driver(libusb_device_handle* handle, int /*enable*/) {
    if (const int failed = standin::PlannedFailure("libusb_set_auto_detach_kernel_driver")) {
        return failed;
    }
    return handle != nullptr ? LIBUSB_SUCCESS : LIBUSB_ERROR_INVALID_PARAM;
}

int LIBUSB_CALL libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t desc_index,
                                                   unsigned char* data, int length) {
    if (const int failed = standin::PlannedFailure("libusb_get_string_descriptor_ascii")) {
        return failed;
    }
    if (handle == nullptr || data == nullptr || length <= 0 || desc_index == 0) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    // The first language the device offers, then the string in it, as UTF-16LE.
    std::array<unsigned char, 255> languages{};
    int got = libusb_get_string_descriptor(handle, 0, 0, languages.data(),
                                           static_cast<int>(languages.size()));
    if (got < 0) {
        return got;
    }
    if (got < 4) {
        return LIBUSB_ERROR_IO;
    }
    const auto language = static_cast<uint16_t>(languages[2] | (languages[3] << 8));
    std::array<unsigned char, 255> text{};
    got = libusb_get_string_descriptor(handle, desc_index, language, text.data(),
                                       static_cast<int>(text.size()));
    if (got < 0) {
        return got;
    }
    if (got < 2 || text[1] != LIBUSB_DT_STRING || text[0] > got) {
        return LIBUSB_ERROR_IO;
    }
    int written = 0;
    for (int at = 2; at + 1 < text[0] && written < length - 1; at += 2) {
        const bool ascii = (text[at] & 0x80) == 0 && text[at + 1] == 0;
        data[written++] = ascii ? text[at] : '?';
    }
    data[written] = '\0';
    return written;
}
