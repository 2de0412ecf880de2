#pragma once

#include "meter/D2xx.h"

#include <array>
#include <cstdint>

// The meter link's byte channel to the module: its handle, the last statuses, the staging and
// receive buffers. Private to the link; tests may look at it.
struct MeterChannel {
    static constexpr int BufferSize = 1024;
    // The vendor library writes descriptions of up to 64 bytes, NUL included.
    static constexpr int DescriptionSize = FT_DESCRIPTION_SIZE;

    FT_HANDLE DeviceHandle = nullptr;
    // The last close of DeviceHandle failed while the module was still there: the library may
    // hold it open, and no open succeeds until it is closed.
    bool CloseOwed = false;
    // The last control call's status, and the last read's or write's.
    FT_STATUS FtStatus = FT_OK;
    FT_STATUS IoStatus = FT_OK;
    int32_t QueueBytes = 0;
    // Nothing is owed or left over in the receive queue: the last look at it, after every answer
    // asked for had been read, found it empty or read it empty. Any write ends it; a connection
    // that ends with nothing waiting, or a batch that has read what came behind its answer, sets
    // it again.
    bool ReceiveQueueClear = false;
    int32_t DeviceCount = 0;

    std::array<uint8_t, BufferSize> OutputBuffer{};
    // Staged bytes not yet sent; the next one goes at this position.
    int32_t OutputCount = 0;
    std::array<uint8_t, BufferSize> InputBuffer{};
    std::array<char, DescriptionSize> DescriptionBuffer{};

    // Levels last driven on the low data byte; bit 3 is the ADC's chip select.
    uint8_t PortLowValue = 0;
};
