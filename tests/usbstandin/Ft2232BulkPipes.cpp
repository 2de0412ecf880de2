#include "Ft2232BulkPipes.h"

#include "sim/LinkModel.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace {

constexpr std::size_t StatusBytes = ft2232::ModemStatus.size();
static_assert(StatusBytes + LinkModel::PacketPayload == ft2232::MaxPacketSize);

bool IsIn(unsigned char endpoint) {
    return (endpoint & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
}

} // namespace

int RunBulkOut(libusb_device_handle& handle, unsigned char endpoint, unsigned char* data,
               int length, int& accepted) {
    accepted = 0;
    if (length < 0 || (data == nullptr && length > 0)) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (!standin::Present(handle)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    ClaimedInterface* claimed = standin::ClaimedFor(handle, endpoint);
    if (claimed == nullptr || IsIn(endpoint)) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    DWORD written = 0;
    const FT_STATUS status = SimulatedUsbBus::Instance().Meter().FT_Write(
        claimed->port, data, static_cast<DWORD>(length), &written);
    accepted = static_cast<int>(std::min<DWORD>(written, static_cast<DWORD>(length)));
    if (status != FT_OK) {
        return LIBUSB_ERROR_IO;
    }
    // A chip that stops taking bytes leaves the host waiting until its time-out.
    return accepted < length ? LIBUSB_ERROR_TIMEOUT : LIBUSB_SUCCESS;
}

BulkInStep StepBulkIn(libusb_device_handle& handle, unsigned char endpoint, unsigned char* buffer,
                      std::size_t length, std::size_t& filled, bool halfPacket) {
    if (!standin::Present(handle)) {
        return {true, LIBUSB_TRANSFER_NO_DEVICE};
    }
    ClaimedInterface* claimed = standin::ClaimedFor(handle, endpoint);
    if (claimed == nullptr || !IsIn(endpoint) || (buffer == nullptr && length > 0) ||
        filled > length) {
        return {true, LIBUSB_TRANSFER_ERROR};
    }
    SimulatedUsbBus& bus = SimulatedUsbBus::Instance();
    SimulatedDriver& meter = bus.Meter();
    const SimTime now = bus.Now();
    const std::chrono::milliseconds latency(
        meter.LatencyTimerOf(claimed->port).value_or(LinkModel::DefaultLatencyTimerMs));
    while (filled < length) {
        DWORD waiting = 0;
        if (meter.FT_GetQueueStatus(claimed->port, &waiting) != FT_OK) {
            return {true, LIBUSB_TRANSFER_ERROR};
        }
        if (waiting == 0 && now - claimed->lastPacket < latency) {
            return {false, LIBUSB_TRANSFER_COMPLETED};
        }
        const DWORD payload =
            std::min<DWORD>(halfPacket ? waiting / 2 : waiting, LinkModel::PacketPayload);
        std::array<unsigned char, ft2232::MaxPacketSize> packet{};
        std::copy(ft2232::ModemStatus.begin(), ft2232::ModemStatus.end(), packet.begin());
        DWORD taken = 0;
        if (payload > 0 &&
            meter.FT_Read(claimed->port, packet.data() + StatusBytes, payload, &taken) != FT_OK) {
            return {true, LIBUSB_TRANSFER_ERROR};
        }
        claimed->lastPacket = now;
        const std::size_t size = StatusBytes + std::min(taken, payload);
        // The chip sends its packet whole; what does not fit is more than the host asked for.
        const std::size_t copied = std::min(size, length - filled);
        std::copy_n(packet.begin(), copied, buffer + filled);
        filled += copied;
        if (copied < size) {
            return {true, LIBUSB_TRANSFER_OVERFLOW};
        }
        if (size < ft2232::MaxPacketSize || halfPacket) {
            return {true, LIBUSB_TRANSFER_COMPLETED};
        }
    }
    return {true, LIBUSB_TRANSFER_COMPLETED};
}
