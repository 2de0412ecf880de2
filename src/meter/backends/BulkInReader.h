#pragma once

#include "meter/backends/FtdiErrors.h"
#include "meter/backends/ReceiveFifo.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct libusb_context;
struct libusb_device_handle;
struct libusb_transfer;

// Keeps bulk IN transfers pending on the chip's data endpoint, as the vendor driver does, and
// collects what arrives, without status bytes, in a receive FIFO. Nothing runs in the background
// by itself: completed transfers are taken in whenever the owner pumps, so asking how many bytes
// wait never blocks.
class BulkInReader {
public:
    static constexpr std::size_t TransferCount = 4;
    static constexpr std::size_t TransferBytes = 4096;
    static constexpr std::size_t FifoBytes = 64 * 1024;
    // How long stopping may wait for cancelled transfers to come back.
    static constexpr int StopWaitMs = 1000;

    BulkInReader(libusb_context* context, libusb_device_handle* handle, unsigned char endpoint,
                 std::size_t packetSize);
    ~BulkInReader();
    BulkInReader(const BulkInReader&) = delete;
    BulkInReader& operator=(const BulkInReader&) = delete;

    FtdiOutcome Start();
    // Takes in completed transfers, waiting at most `timeoutMs` for one (0: only those done).
    void Pump(int timeoutMs);
    std::size_t Available() const { return fifo_.Size(); }
    // Moves received bytes out and puts transfers parked for lack of room back to work.
    std::size_t Take(uint8_t* out, std::size_t count);
    // The failure that stopped reading, if any.
    const FtdiOutcome& Failure() const { return failure_; }
    bool DeviceGone() const { return deviceGone_; }
    // Cancels the pending transfers and waits, bounded, for them to return. False when some are
    // still with libusb: then their memory is left allocated and the context must not be freed.
    bool Stop();

    struct Slot;
    struct TransferSet;

private:
    void TakeIn(Slot& slot);
    void SubmitIdle();
    std::size_t InFlight() const;
    void Fail(FtdiOutcome outcome, bool gone);

    libusb_context* context_;
    libusb_device_handle* handle_;
    unsigned char endpoint_;
    std::size_t packetSize_;
    std::size_t transferLength_;
    ReceiveFifo fifo_;
    std::unique_ptr<TransferSet> transfers_;
    FtdiOutcome failure_;
    bool deviceGone_ = false;
    bool stopping_ = false;
};
