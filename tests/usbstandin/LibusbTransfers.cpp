// libusb-1.0's synchronous and asynchronous transfers and its event handling, over the simulated
// bus. Asynchronous transfers move on, and their callbacks run, only inside event handling.

#include "Ft2232BulkPipes.h"
#include "Ft2232ControlRequests.h"
#include "LibusbObjects.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long waits sleep between looks at the chip.
constexpr SteadyClock::duration PollInterval = std::chrono::milliseconds(1);
// No chip stays silent longer than its longest latency timer, 255 ms; a bulk read without a
// time-out still gives up after this, should the simulated clock stand still.
constexpr std::chrono::seconds UnlimitedReadBound(5);

constexpr int SetupBytes = LIBUSB_CONTROL_SETUP_SIZE;

bool IsIn(unsigned char endpoint) {
    return (endpoint & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
}

void SleepUntilAtMost(SteadyClock::time_point deadline) {
    const auto left = deadline - SteadyClock::now();
    if (left > SteadyClock::duration::zero()) {
        std::this_thread::sleep_for(std::min(left, PollInterval));
    }
}

int ErrorOf(libusb_transfer_status status) {
    switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
        return LIBUSB_SUCCESS;
    case LIBUSB_TRANSFER_TIMED_OUT:
        return LIBUSB_ERROR_TIMEOUT;
    case LIBUSB_TRANSFER_STALL:
        return LIBUSB_ERROR_PIPE;
    case LIBUSB_TRANSFER_NO_DEVICE:
        return LIBUSB_ERROR_NO_DEVICE;
    case LIBUSB_TRANSFER_OVERFLOW:
        return LIBUSB_ERROR_OVERFLOW;
    default:
        return LIBUSB_ERROR_IO;
    }
}

libusb_transfer_status StatusOf(int code) {
    switch (code) {
    case LIBUSB_SUCCESS:
        return LIBUSB_TRANSFER_COMPLETED;
    case LIBUSB_ERROR_TIMEOUT:
        return LIBUSB_TRANSFER_TIMED_OUT;
    case LIBUSB_ERROR_PIPE:
        return LIBUSB_TRANSFER_STALL;
    case LIBUSB_ERROR_NO_DEVICE:
        return LIBUSB_TRANSFER_NO_DEVICE;
    case LIBUSB_ERROR_OVERFLOW:
        return LIBUSB_TRANSFER_OVERFLOW;
    default:
        return LIBUSB_TRANSFER_ERROR;
    }
}

int ReadBulkIn(libusb_device_handle& handle, unsigned char endpoint, unsigned char* data,
               int length, unsigned int timeoutMs, int& moved) {
    const SteadyClock::time_point deadline =
        SteadyClock::now() + (timeoutMs > 0 ? std::chrono::milliseconds(timeoutMs)
                                            : std::chrono::milliseconds(UnlimitedReadBound));
    std::size_t filled = 0;
    for (;;) {
        const BulkInStep step =
            StepBulkIn(handle, endpoint, data, static_cast<std::size_t>(length), filled);
        moved = static_cast<int>(filled);
        if (step.done) {
            return ErrorOf(step.status);
        }
        if (SteadyClock::now() >= deadline) {
            return LIBUSB_ERROR_TIMEOUT;
        }
        SleepUntilAtMost(deadline);
    }
}

struct Finished {
    libusb_transfer_status status = LIBUSB_TRANSFER_COMPLETED;
    std::size_t length = 0;
};

Finished StepControl(libusb_transfer& transfer) {
    unsigned char* setupBytes = transfer.buffer;
    const ControlSetup setup{
        setupBytes[0],
        setupBytes[1],
        static_cast<uint16_t>(setupBytes[2] | (setupBytes[3] << 8)),
        static_cast<uint16_t>(setupBytes[4] | (setupBytes[5] << 8)),
        static_cast<uint16_t>(setupBytes[6] | (setupBytes[7] << 8)),
    };
    if (setup.length > transfer.length - SetupBytes) {
        return {LIBUSB_TRANSFER_ERROR, 0};
    }
    const int answered =
        AnswerControlRequest(*transfer.dev_handle, setup, transfer.buffer + SetupBytes);
    if (answered < 0) {
        return {StatusOf(answered), 0};
    }
    return {LIBUSB_TRANSFER_COMPLETED, static_cast<std::size_t>(answered)};
}

// An endpoint of a handle. The host controller works through one endpoint's transfers in order,
// so a transfer waits while an older one on its endpoint is pending.
using EndpointKey = std::pair<const libusb_device_handle*, unsigned char>;

std::optional<Finished> StepBulk(SubmittedTransfer& submitted, std::vector<EndpointKey>& waiting,
                                 bool halfPacket) {
    libusb_transfer& transfer = *submitted.transfer;
    if (!IsIn(transfer.endpoint)) {
        int accepted = 0;
        const int code = RunBulkOut(*transfer.dev_handle, transfer.endpoint, transfer.buffer,
                                    transfer.length, accepted);
        return Finished{StatusOf(code), static_cast<std::size_t>(accepted)};
    }
    const EndpointKey key{transfer.dev_handle, transfer.endpoint};
    if (std::find(waiting.begin(), waiting.end(), key) != waiting.end()) {
        return std::nullopt;
    }
    const BulkInStep step =
        StepBulkIn(*transfer.dev_handle, transfer.endpoint, transfer.buffer,
                   static_cast<std::size_t>(transfer.length), submitted.filled, halfPacket);
    if (!step.done) {
        waiting.push_back(key);
        return std::nullopt;
    }
    const bool shortNotOk = (transfer.flags & LIBUSB_TRANSFER_SHORT_NOT_OK) != 0;
    if (step.status == LIBUSB_TRANSFER_COMPLETED && shortNotOk &&
        submitted.filled < static_cast<std::size_t>(transfer.length)) {
        return Finished{LIBUSB_TRANSFER_ERROR, submitted.filled};
    }
    return Finished{step.status, submitted.filled};
}

std::optional<Finished> Step(SubmittedTransfer& submitted, std::vector<EndpointKey>& waiting,
                             bool halfPacket) {
    libusb_transfer& transfer = *submitted.transfer;
    if (!standin::Present(*transfer.dev_handle)) {
        return Finished{LIBUSB_TRANSFER_NO_DEVICE, 0};
    }
    if (submitted.cancelling) {
        return Finished{LIBUSB_TRANSFER_CANCELLED, submitted.filled};
    }
    if (submitted.deadline && SteadyClock::now() >= *submitted.deadline) {
        return Finished{LIBUSB_TRANSFER_TIMED_OUT, submitted.filled};
    }
    if (transfer.type == LIBUSB_TRANSFER_TYPE_CONTROL) {
        return StepControl(transfer);
    }
    return StepBulk(submitted, waiting, halfPacket);
}

// Moves every submitted transfer on, then gives the finished ones back through their callbacks.
std::size_t GiveBackFinished(libusb_context& context) {
    std::vector<libusb_transfer*> finished;
    std::vector<EndpointKey> waiting;
    SimulatedUsbBus& bus = SimulatedUsbBus::Instance();
    for (SubmittedTransfer& submitted : context.submitted) {
        // A transfer that comes back now is the next call; its plan may cut its packet short.
        const std::optional<Finished> outcome = Step(submitted, waiting, bus.NextCall().half);
        if (!outcome) {
            continue;
        }
        const UsbCallPlan::Planned planned = bus.BeginCall("transfer completion");
        submitted.transfer->status =
            planned.code != LIBUSB_SUCCESS ? StatusOf(planned.code) : outcome->status;
        submitted.transfer->actual_length =
            planned.code != LIBUSB_SUCCESS ? 0 : static_cast<int>(outcome->length);
        finished.push_back(submitted.transfer);
    }
    std::erase_if(context.submitted, [&finished](const SubmittedTransfer& submitted) {
        return std::find(finished.begin(), finished.end(), submitted.transfer) != finished.end();
    });
    for (libusb_transfer* transfer : finished) {
        const bool freeAfterwards = (transfer->flags & LIBUSB_TRANSFER_FREE_TRANSFER) != 0;
        if (transfer->callback != nullptr) {
            transfer->callback(transfer);
        }
        if (freeAfterwards) {
            libusb_free_transfer(transfer);
        }
    }
    return finished.size();
}

} // namespace

int LIBUSB_CALL libusb_control_transfer(libusb_device_handle* dev_handle, uint8_t request_type,
                                        uint8_t bRequest, uint16_t wValue, uint16_t wIndex,
                                        unsigned char* data, uint16_t wLength,
                                        unsigned int /*timeout*/) {
    const bool in = (request_type & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
    const UsbCallPlan::Planned planned = SimulatedUsbBus::Instance().BeginCall(
        in ? "libusb_control_transfer in" : "libusb_control_transfer out");
    if (planned.code != LIBUSB_SUCCESS) {
        return planned.code;
    }
    if (dev_handle == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    // The chip answers control requests at once, so the time-out never runs out.
    const int moved =
        AnswerControlRequest(*dev_handle, {request_type, bRequest, wValue, wIndex, wLength}, data);
    return planned.half && moved > 0 ? moved / 2 : moved;
}

int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle* dev_handle, unsigned char endpoint,
                                     unsigned char* data, int length, int* actual_length,
                                     unsigned int timeout) {
    const UsbCallPlan::Planned planned = SimulatedUsbBus::Instance().BeginCall(
        IsIn(endpoint) ? "libusb_bulk_transfer in" : "libusb_bulk_transfer out");
    if (planned.code != LIBUSB_SUCCESS) {
        if (actual_length != nullptr) {
            *actual_length = 0;
        }
        return planned.code;
    }
    if (dev_handle == nullptr || length < 0 || (data == nullptr && length > 0)) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (planned.half) {
        length /= 2;
    }
    int moved = 0;
    const int code = IsIn(endpoint)
                         ? ReadBulkIn(*dev_handle, endpoint, data, length, timeout, moved)
                         : RunBulkOut(*dev_handle, endpoint, data, length, moved);
    if (actual_length != nullptr) {
        *actual_length = moved;
    }
    return code;
}

libusb_transfer* LIBUSB_CALL libusb_alloc_transfer(int iso_packets) {
    if (iso_packets < 0) {
        return nullptr;
    }
    // The packet descriptors follow the transfer in the same block, as with libusb.
    const std::size_t size = sizeof(libusb_transfer) + static_cast<std::size_t>(iso_packets) *
                                                           sizeof(libusb_iso_packet_descriptor);
    auto* transfer = static_cast<libusb_transfer*>(std::calloc(1, size));
    if (transfer != nullptr) {
        transfer->num_iso_packets = iso_packets;
    }
    return transfer;
}

void LIBUSB_CALL libusb_free_transfer(libusb_transfer* transfer) {
    if (transfer == nullptr) {
        return;
    }
    standin::ForgetSubmitted(transfer);
    if ((transfer->flags & LIBUSB_TRANSFER_FREE_BUFFER) != 0) {
        std::free(transfer->buffer);
    }
    std::free(transfer);
}

int LIBUSB_CALL libusb_submit_transfer(libusb_transfer* transfer) {
    if (const int failed = standin::PlannedFailure("libusb_submit_transfer")) {
        return failed;
    }
    if (transfer == nullptr || transfer->dev_handle == nullptr || transfer->length < 0 ||
        (transfer->buffer == nullptr && transfer->length > 0)) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    libusb_device_handle& handle = *transfer->dev_handle;
    libusb_context* context = handle.device->context;
    if (context == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (standin::FindSubmitted(transfer) != nullptr) {
        return LIBUSB_ERROR_BUSY;
    }
    if (!standin::Present(handle)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    switch (transfer->type) {
    case LIBUSB_TRANSFER_TYPE_CONTROL:
        if (transfer->length < SetupBytes) {
            return LIBUSB_ERROR_INVALID_PARAM;
        }
        break;
    case LIBUSB_TRANSFER_TYPE_BULK:
        if (standin::ClaimedFor(handle, transfer->endpoint) == nullptr) {
            return LIBUSB_ERROR_NOT_FOUND;
        }
        break;
    default:
        return LIBUSB_ERROR_NOT_SUPPORTED;
    }
    transfer->status = LIBUSB_TRANSFER_COMPLETED;
    transfer->actual_length = 0;
    SubmittedTransfer submitted{transfer, 0, false, std::nullopt};
    if (transfer->timeout > 0) {
        submitted.deadline = SteadyClock::now() + std::chrono::milliseconds(transfer->timeout);
    }
    context->submitted.push_back(submitted);
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_cancel_transfer(libusb_transfer* transfer) {
    if (const int failed = standin::PlannedFailure("libusb_cancel_transfer")) {
        return failed;
    }
    SubmittedTransfer* submitted = standin::FindSubmitted(transfer);
    if (submitted == nullptr || submitted->cancelling) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    // The kernel has already given back the transfers of a device that went away: they come back
    // with LIBUSB_TRANSFER_NO_DEVICE, not as cancelled.
    if (!standin::Present(*transfer->dev_handle)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    submitted->cancelling = true;
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context* ctx, timeval* tv,
                                                       int* completed) {
    if (const int failed = standin::PlannedFailure("libusb_handle_events_timeout_completed")) {
        return failed;
    }
    libusb_context* context = standin::ContextOf(ctx);
    if (context == nullptr || tv == nullptr || tv->tv_sec < 0 || tv->tv_usec < 0) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::seconds(tv->tv_sec) +
                                             std::chrono::microseconds(tv->tv_usec);
    for (;;) {
        if (completed != nullptr && *completed != 0) {
            return LIBUSB_SUCCESS;
        }
        if (GiveBackFinished(*context) > 0 || SteadyClock::now() >= deadline) {
            return LIBUSB_SUCCESS;
        }
        SleepUntilAtMost(deadline);
    }
}

int LIBUSB_CALL libusb_handle_events_timeout(libusb_context* ctx, timeval* tv) {
    if (const int failed = standin::PlannedFailure("libusb_handle_events_timeout")) {
        return failed;
    }
    return libusb_handle_events_timeout_completed(ctx, tv, nullptr);
}
