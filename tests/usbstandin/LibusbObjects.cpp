#include "LibusbObjects.h"

#include <algorithm>
#include <utility>

namespace standin {

namespace {

struct DefaultContext {
    libusb_context* context = nullptr;
    int users = 0;
};

DefaultContext& Default() {
    static DefaultContext instance;
    return instance;
}

} // namespace

libusb_context* ContextOf(libusb_context* context) {
    return context != nullptr ? context : Default().context;
}

libusb_context* AcquireDefaultContext() {
    DefaultContext& shared = Default();
    if (shared.context == nullptr) {
        shared.context = new libusb_context;
    }
    ++shared.users;
    return shared.context;
}

libusb_context* ReleaseDefaultContext() {
    DefaultContext& shared = Default();
    if (shared.context == nullptr || --shared.users > 0) {
        return nullptr;
    }
    return std::exchange(shared.context, nullptr);
}

SubmittedTransfer* FindSubmitted(const libusb_transfer* transfer) {
    if (transfer == nullptr || transfer->dev_handle == nullptr) {
        return nullptr;
    }
    libusb_context* context = transfer->dev_handle->device->context;
    if (context == nullptr) {
        return nullptr;
    }
    const auto found = std::find_if(
        context->submitted.begin(), context->submitted.end(),
        [transfer](const SubmittedTransfer& submitted) { return submitted.transfer == transfer; });
    return found == context->submitted.end() ? nullptr : &*found;
}

void ForgetSubmitted(const libusb_transfer* transfer) {
    if (FindSubmitted(transfer) == nullptr) {
        return;
    }
    std::vector<SubmittedTransfer>& submitted = transfer->dev_handle->device->context->submitted;
    std::erase_if(submitted, [transfer](const SubmittedTransfer& entry) {
        return entry.transfer == transfer;
    });
}

std::size_t ForgetTransfersOf(const libusb_device_handle& handle) {
    libusb_context* context = handle.device->context;
    if (context == nullptr) {
        return 0;
    }
    return std::erase_if(context->submitted, [&handle](const SubmittedTransfer& entry) {
        if (entry.transfer->dev_handle != &handle) {
            return false;
        }
        entry.transfer->dev_handle = nullptr;
        return true;
    });
}

bool Present(const libusb_device_handle& handle) {
    return SimulatedUsbBus::Instance().Present(handle.device->module);
}

ClaimedInterface* ClaimedFor(libusb_device_handle& handle, unsigned char endpoint) {
    const std::optional<int> interfaceIndex = ft2232::InterfaceOfEndpoint(endpoint);
    if (!interfaceIndex) {
        return nullptr;
    }
    std::optional<ClaimedInterface>& claimed =
        handle.claimed[static_cast<std::size_t>(*interfaceIndex)];
    return claimed.has_value() ? &*claimed : nullptr;
}

} // namespace standin
