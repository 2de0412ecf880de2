#include "Ft2232ControlRequests.h"

#include <algorithm>
#include <vector>

namespace {

// FTDI's vendor requests that reach the interface's state. The rest (baud rate, line and flow
// settings, EEPROM) change nothing the MPSSE engine uses: they are taken, and read as zeros.
constexpr uint8_t ResetRequest = 0x00;
constexpr uint8_t GetModemStatusRequest = 0x05;
constexpr uint8_t SetLatencyTimerRequest = 0x09;
constexpr uint8_t GetLatencyTimerRequest = 0x0A;
constexpr uint8_t SetBitModeRequest = 0x0B;

constexpr uint8_t RequestTypeMask = LIBUSB_REQUEST_TYPE_RESERVED; // both type bits

constexpr uint16_t ResetPort = 0;
constexpr uint16_t PurgeTransmit = 2; // what the chip holds for the host

bool IsIn(const ControlSetup& setup) {
    return (setup.requestType & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
}

int Answer(const std::vector<uint8_t>& bytes, const ControlSetup& setup, unsigned char* data) {
    const std::size_t moved = std::min<std::size_t>(bytes.size(), setup.length);
    std::copy_n(bytes.begin(), moved, data);
    return static_cast<int>(moved);
}

int AnswerStandardRequest(libusb_device_handle& handle, const ControlSetup& setup,
                          unsigned char* data) {
    switch (setup.request) {
    case LIBUSB_REQUEST_GET_DESCRIPTOR: {
        const auto bytes = ft2232::DescriptorBytes(
            static_cast<uint8_t>(setup.value >> 8), static_cast<uint8_t>(setup.value & 0xFF),
            SimulatedUsbBus::Instance().SerialOf(handle.device->module));
        return bytes ? Answer(*bytes, setup, data) : LIBUSB_ERROR_PIPE;
    }
    case LIBUSB_REQUEST_GET_STATUS:
        return Answer({0, 0}, setup, data);
    case LIBUSB_REQUEST_GET_CONFIGURATION:
        return Answer({ft2232::ConfigurationValue}, setup, data);
    case LIBUSB_REQUEST_GET_INTERFACE:
        return Answer({0}, setup, data);
    default:
        return IsIn(setup) ? LIBUSB_ERROR_PIPE : 0;
    }
}

// The port a vendor request names in the low byte of its index: 1 is A, 2 is B, and 0 stands
// for A. Only a port this handle has claimed can be reached.
ClaimedInterface* AddressedPort(libusb_device_handle& handle, uint16_t index) {
    const int port = index & 0xFF;
    const int interfaceIndex = port == 0 ? 0 : port - 1;
    if (interfaceIndex < 0 || interfaceIndex >= ft2232::Interfaces) {
        return nullptr;
    }
    std::optional<ClaimedInterface>& claimed =
        handle.claimed[static_cast<std::size_t>(interfaceIndex)];
    return claimed.has_value() ? &*claimed : nullptr;
}

// The simulated driver keeps what the chip has for the host in its receive queue, so reading it
// away drops it. Bytes a full-speed link still holds back for the latency timer stay.
void DropUnsent(SimulatedDriver& meter, FT_HANDLE port) {
    DWORD waiting = 0;
    if (meter.FT_GetQueueStatus(port, &waiting) != FT_OK || waiting == 0) {
        return;
    }
    std::vector<uint8_t> dropped(waiting);
    DWORD taken = 0;
    meter.FT_Read(port, dropped.data(), waiting, &taken);
}

int AnswerVendorRequest(libusb_device_handle& handle, const ControlSetup& setup,
                        unsigned char* data) {
    SimulatedDriver& meter = SimulatedUsbBus::Instance().Meter();
    ClaimedInterface* const port = AddressedPort(handle, setup.index);
    switch (setup.request) {
    case GetModemStatusRequest:
        return Answer({ft2232::ModemStatus.begin(), ft2232::ModemStatus.end()}, setup, data);
    case ResetRequest:
        if (port == nullptr) {
            return LIBUSB_ERROR_PIPE;
        }
        // Written bytes go to the engine at once, so purging the receive side finds nothing.
        if (setup.value == ResetPort || setup.value == PurgeTransmit) {
            DropUnsent(meter, port->port);
        }
        return 0;
    case SetLatencyTimerRequest:
        return port != nullptr && meter.FT_SetLatencyTimer(
                                      port->port, static_cast<UCHAR>(setup.value & 0xFF)) == FT_OK
                   ? 0
                   : LIBUSB_ERROR_PIPE;
    case GetLatencyTimerRequest: {
        const std::optional<uint8_t> latency =
            port != nullptr ? meter.LatencyTimerOf(port->port) : std::nullopt;
        return latency ? Answer({*latency}, setup, data) : LIBUSB_ERROR_PIPE;
    }
    case SetBitModeRequest:
        return port != nullptr &&
                       meter.FT_SetBitMode(port->port, static_cast<UCHAR>(setup.value & 0xFF),
                                           static_cast<UCHAR>(setup.value >> 8)) == FT_OK
                   ? 0
                   : LIBUSB_ERROR_PIPE;
    default:
        return IsIn(setup) ? Answer(std::vector<uint8_t>(setup.length, 0), setup, data) : 0;
    }
}

} // namespace

int AnswerControlRequest(libusb_device_handle& handle, const ControlSetup& setup,
                         unsigned char* data) {
    if (!standin::Present(handle)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    if (data == nullptr && setup.length > 0) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    switch (setup.requestType & RequestTypeMask) {
    case LIBUSB_REQUEST_TYPE_STANDARD:
        return AnswerStandardRequest(handle, setup, data);
    case LIBUSB_REQUEST_TYPE_VENDOR:
        return AnswerVendorRequest(handle, setup, data);
    default:
        return LIBUSB_ERROR_PIPE;
    }
}
