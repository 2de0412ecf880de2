#pragma once

#include "Ft2232Descriptors.h"
#include "SimulatedUsbBus.h"

#include <libusb-1.0/libusb.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

// The objects behind libusb's opaque types. Calls come from one thread at a time, as in the
// program, so nothing here locks.

// A transfer between libusb_submit_transfer and its callback.
struct SubmittedTransfer {
    libusb_transfer* transfer = nullptr;
    std::size_t filled = 0; // bytes already in the buffer (bulk IN)
    bool cancelling = false;
    std::optional<std::chrono::steady_clock::time_point> deadline;
};

struct libusb_context {
    // Devices still referenced, so that listing again gives the same object for the same module.
    std::vector<libusb_device*> devices;
    std::vector<SubmittedTransfer> submitted;
};

struct libusb_device {
    libusb_context* context = nullptr; // null once its context has exited
    ModuleIdentity module;
    uint8_t address = 0;
    int references = 1;
};

// One claimed interface: its port in the simulated driver, and when the chip last sent a packet
// on its IN endpoint, which starts the latency timer's count again.
struct ClaimedInterface {
    FT_HANDLE port = nullptr;
    SimTime lastPacket{};
};

struct libusb_device_handle {
    libusb_device* device = nullptr;
    std::array<std::optional<ClaimedInterface>, ft2232::Interfaces> claimed;
};

namespace standin {

// The given context, or the default one for null; null when there is none.
libusb_context* ContextOf(libusb_context* context);
// Creates the default context, or counts one more user of it.
libusb_context* AcquireDefaultContext();
// Counts one user of the default context less; gives the context back, to be freed, when that was
// the last one.
libusb_context* ReleaseDefaultContext();

// The submitted transfer, if it is still with the stand-in.
SubmittedTransfer* FindSubmitted(const libusb_transfer* transfer);
// Drops a transfer from its context's submitted ones, without a callback.
void ForgetSubmitted(const libusb_transfer* transfer);
// Drops every submitted transfer of a handle that is being closed, without callbacks, and
// detaches them from it; returns how many there were.
std::size_t ForgetTransfersOf(const libusb_device_handle& handle);

// Counts a libusb call; the error planned for it, LIBUSB_SUCCESS (0) when none.
inline int PlannedFailure(const char* name) {
    return SimulatedUsbBus::Instance().BeginCall(name).code;
}

// The module the handle was opened on is still on the bus.
bool Present(const libusb_device_handle& handle);
// The interface a bulk endpoint belongs to, when this handle has claimed it.
ClaimedInterface* ClaimedFor(libusb_device_handle& handle, unsigned char endpoint);

} // namespace standin
