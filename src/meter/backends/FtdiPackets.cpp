/*
 * Turns raw bulk transfers into the plain data stream by walking them packet by packet, and works
 * out how much data a transfer of a given length holds. Both functions treat a packet size of two
 * or less as carrying no data, which also rules out a zero loop step or divisor.
 */
#include "meter/backends/FtdiPackets.h"

#include <algorithm>

StrippedTransfer AppendPacketPayloads(const uint8_t* transfer, std::size_t length,
                                      std::size_t packetSize, ReceiveFifo& fifo) {
    StrippedTransfer result;
    if (packetSize <= FtdiStatusBytesPerPacket) {
        return result;
    }
    for (std::size_t start = 0; start < length; start += packetSize) {
        const std::size_t packet = std::min(packetSize, length - start);
        if (packet <= FtdiStatusBytesPerPacket) {
            continue;
        }
        const std::size_t data = packet - FtdiStatusBytesPerPacket;
        const std::size_t taken = fifo.Push(transfer + start + FtdiStatusBytesPerPacket, data);
        result.payload += taken;
        // A full FIFO does not end the walk: later packets are still counted as dropped.
        result.dropped += data - taken;
    }
    return result;
}

std::size_t MaxPayload(std::size_t length, std::size_t packetSize) {
    if (packetSize <= FtdiStatusBytesPerPacket) {
        return 0;
    }
    const std::size_t whole = length / packetSize;
    const std::size_t rest = length % packetSize;
    // With 512-byte packets, 1030 bytes give 2 * 510 + 4 = 1024.
    return whole * (packetSize - FtdiStatusBytesPerPacket) +
           (rest > FtdiStatusBytesPerPacket ? rest - FtdiStatusBytesPerPacket : 0);
}
