#include "meter/backends/BulkInReader.h"

#include "meter/backends/FtdiPackets.h"

#include <libusb.h>

#include <algorithm>
#include <chrono>

struct BulkInReader::Slot {
    enum class State { Idle, Pending, Returned };
    libusb_transfer* transfer = nullptr;
    std::vector<unsigned char> buffer;
    State state = State::Idle;
};

// Owned apart from the reader so that transfers libusb never gave back can be left behind.
struct BulkInReader::TransferSet {
    std::vector<Slot> all;
};

namespace {

// Runs inside libusb's event handling, which only the owner's Pump and Stop call.
void LIBUSB_CALL OnTransferDone(libusb_transfer* transfer) {
    static_cast<BulkInReader::Slot*>(transfer->user_data)->state =
        BulkInReader::Slot::State::Returned;
}

timeval Milliseconds(int ms) {
    return timeval{ms / 1000, (ms % 1000) * 1000};
}

// Transfers libusb never gave back may still be written into: they stay allocated, and reachable,
// for the rest of the process.
std::vector<std::unique_ptr<BulkInReader::TransferSet>>& Unreturned() {
    static auto* kept = new std::vector<std::unique_ptr<BulkInReader::TransferSet>>;
    return *kept;
}

} // namespace

BulkInReader::BulkInReader(libusb_context* context, libusb_device_handle* handle,
                           unsigned char endpoint, std::size_t packetSize)
    : context_(context), handle_(handle), endpoint_(endpoint),
      packetSize_(packetSize > FtdiStatusBytesPerPacket ? packetSize : 64),
      transferLength_(std::max(TransferBytes / packetSize_, std::size_t{1}) * packetSize_),
      fifo_(FifoBytes), transfers_(std::make_unique<TransferSet>()) {
    transfers_->all.resize(TransferCount);
}

BulkInReader::~BulkInReader() {
    if (!Stop()) {
        return;
    }
    for (Slot& slot : transfers_->all) {
        libusb_free_transfer(slot.transfer);
    }
}

FtdiOutcome BulkInReader::Start() {
    for (Slot& slot : transfers_->all) {
        slot.transfer = libusb_alloc_transfer(0);
        if (slot.transfer == nullptr) {
            return {FT_INSUFFICIENT_RESOURCES, QStringLiteral("Out of memory for USB transfers")};
        }
        slot.buffer.assign(transferLength_, 0);
    }
    SubmitIdle();
    return failure_;
}

std::size_t BulkInReader::InFlight() const {
    return static_cast<std::size_t>(
        std::count_if(transfers_->all.begin(), transfers_->all.end(),
                      [](const Slot& slot) { return slot.state == Slot::State::Pending; }));
}

void BulkInReader::SubmitIdle() {
    if (stopping_ || !failure_.Ok()) {
        return;
    }
    const std::size_t perTransfer = MaxPayload(transferLength_, packetSize_);
    for (Slot& slot : transfers_->all) {
        if (slot.state != Slot::State::Idle) {
            continue;
        }
        // Only as many transfers pending as the FIFO can take in full: nothing is ever dropped,
        // and while the program does not read, the chip holds its data back.
        if (fifo_.Free() < (InFlight() + 1) * perTransfer) {
            return;
        }
        libusb_fill_bulk_transfer(slot.transfer, handle_, endpoint_, slot.buffer.data(),
                                  static_cast<int>(slot.buffer.size()), OnTransferDone, &slot, 0);
        const int code = libusb_submit_transfer(slot.transfer);
        if (code < 0) {
            Fail(FtdiOutcome::Failure(FtdiCall::ReadTransfer, code, libusb_strerror(code)),
                 code == LIBUSB_ERROR_NO_DEVICE);
            return;
        }
        slot.state = Slot::State::Pending;
    }
}

void BulkInReader::Pump(int timeoutMs) {
    if (stopping_) {
        return;
    }
    if (InFlight() > 0) {
        timeval timeout = Milliseconds(timeoutMs);
        libusb_handle_events_timeout_completed(context_, &timeout, nullptr);
    }
    for (Slot& slot : transfers_->all) {
        if (slot.state == Slot::State::Returned) {
            TakeIn(slot);
        }
    }
    SubmitIdle();
}

void BulkInReader::TakeIn(Slot& slot) {
    slot.state = Slot::State::Idle;
    const libusb_transfer& transfer = *slot.transfer;
    if (transfer.status != LIBUSB_TRANSFER_COMPLETED) {
        Fail(FtdiOutcome::Failure(FtdiCall::ReadTransfer, transfer.status),
             transfer.status == LIBUSB_TRANSFER_NO_DEVICE);
        return;
    }
    const StrippedTransfer stripped = AppendPacketPayloads(
        slot.buffer.data(), static_cast<std::size_t>(transfer.actual_length), packetSize_, fifo_);
    if (stripped.dropped > 0) {
        Fail({FT_IO_ERROR, QStringLiteral("The receive buffer overflowed")}, false);
    }
}

void BulkInReader::Fail(FtdiOutcome outcome, bool gone) {
    if (failure_.Ok()) {
        failure_ = std::move(outcome);
    }
    deviceGone_ = deviceGone_ || gone;
}

std::size_t BulkInReader::Take(uint8_t* out, std::size_t count) {
    const std::size_t taken = fifo_.Pop(out, count);
    if (taken > 0) {
        SubmitIdle();
    }
    return taken;
}

bool BulkInReader::Stop() {
    if (transfers_ == nullptr) {
        return false;
    }
    stopping_ = true;
    for (Slot& slot : transfers_->all) {
        if (slot.state == Slot::State::Pending) {
            libusb_cancel_transfer(slot.transfer);
        }
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(StopWaitMs);
    while (InFlight() > 0 && Clock::now() < deadline) {
        timeval timeout = Milliseconds(50);
        libusb_handle_events_timeout_completed(context_, &timeout, nullptr);
    }
    if (InFlight() > 0) {
        // libusb still owns them: leaving their memory allocated is the only safe choice.
        Unreturned().push_back(std::move(transfers_));
        return false;
    }
    return true;
}
