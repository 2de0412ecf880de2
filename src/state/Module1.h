#pragma once

#include <QString>

#include <array>
#include <cstdint>

// The program's shared state: one instance, owned by the application and handed to every
// routine that needs it, so a test can start from a fresh one.
struct Module1 {
    static constexpr int BufferSize = 1024;
    // The vendor library writes descriptions of up to 64 bytes, NUL included.
    static constexpr int DescriptionSize = 64;
    static constexpr int CalTableSize = 94;
    static constexpr int RangeCount = 4;

    QString AppName;
    QString MeterDescription;

    bool DeviceOpen = false;
    bool StopRequested = false;

    void* DeviceHandle = nullptr;
    uint32_t FtStatus = 0;
    uint32_t IoStatus = 0;
    int32_t QueueBytes = 0;
    int32_t DeviceCount = 0;

    std::array<uint8_t, BufferSize> OutputBuffer{};
    int32_t OutputCount = 0;
    std::array<uint8_t, BufferSize> InputBuffer{};
    std::array<char, DescriptionSize> DescriptionBuffer{};

    uint8_t PortLowValue = 0;
    float LastReading = 0.0f;
    int ReadingCount = 0;

    QString CalFileName;
    // Entry k is the count at k - 80 dBm.
    std::array<float, CalTableSize> CalTable{};

    // Indexed 1..4 by range number; slot 0 is unused.
    std::array<float, RangeCount + 1> ZeroCounts{};
    std::array<float, RangeCount + 1> Minus40Counts{};
    float ActiveZero = 0.0f;
    float ActiveMinus40 = 0.0f;
    float CountsPerDb = 0.0f;
};
