#pragma once

#include "meter/backends/ReceiveFifo.h"

#include <cstddef>
#include <cstdint>

// The chip begins every USB packet it sends with two modem-status bytes, even a packet with no
// data. A bulk transfer holds back-to-back packets of the endpoint's maximum size, the last one
// possibly short.
inline constexpr std::size_t FtdiStatusBytesPerPacket = 2;

struct StrippedTransfer {
    std::size_t payload = 0; // data bytes appended to the FIFO
    std::size_t dropped = 0; // data bytes that did not fit
};

// Appends the data bytes of one received transfer to `fifo`, leaving out the status bytes at the
// start of every `packetSize` packet.
StrippedTransfer AppendPacketPayloads(const uint8_t* transfer, std::size_t length,
                                      std::size_t packetSize, ReceiveFifo& fifo);

// The most data bytes a transfer of `length` bytes can carry.
std::size_t MaxPayload(std::size_t length, std::size_t packetSize);
