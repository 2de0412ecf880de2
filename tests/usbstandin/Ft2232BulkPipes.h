#pragma once

#include "LibusbObjects.h"

#include <cstddef>

// Where a bulk IN transfer stands after the chip has had its turn.
struct BulkInStep {
    bool done = false;
    libusb_transfer_status status = LIBUSB_TRANSFER_COMPLETED;
};

// Hands the bytes of a bulk OUT transfer to the interface's MPSSE engine. Returns a libusb error
// code; `accepted` tells how many bytes the chip took.
int RunBulkOut(libusb_device_handle& handle, unsigned char endpoint, unsigned char* data,
               int length, int& accepted);

// Lets the chip send what it has for the host on a bulk IN endpoint, into `buffer` after the
// `filled` bytes already there. The chip sends packets of at most 64 bytes, each beginning with
// its two modem-status bytes; a packet shorter than that, or a full buffer, ends the transfer.
// With nothing to send it answers a status-only packet once per latency-timer period, and until
// then the transfer stays pending. A `halfPacket` carries only half of what the chip has, and
// ends the transfer.
BulkInStep StepBulkIn(libusb_device_handle& handle, unsigned char endpoint, unsigned char* buffer,
                      std::size_t length, std::size_t& filled, bool halfPacket = false);
