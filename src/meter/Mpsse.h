#pragma once

#include <chrono>
#include <cstdint>

// The meter's hardware in one place: the FT2232's MPSSE commands that the program uses, how the
// serial ADC is wired to the interface's low data byte, and how its result is encoded. The meter
// link, the simulated device and the tests all speak these names.
namespace Mpsse {

// Bit modes of FT_SetBitMode.
inline constexpr uint8_t BitModeReset = 0x00;
inline constexpr uint8_t BitModeMpsse = 0x02;

// Commands.
inline constexpr uint8_t SetLowByte = 0x80;  // value, direction
inline constexpr uint8_t ReadLowByte = 0x81; // answers one byte: the pin levels
inline constexpr uint8_t SetHighByte = 0x82; // value, direction
inline constexpr uint8_t ReadHighByte = 0x83;
inline constexpr uint8_t LoopbackOn = 0x84;
inline constexpr uint8_t LoopbackOff = 0x85;
inline constexpr uint8_t SetClockDivisor = 0x86; // low byte, high byte
inline constexpr uint8_t SendImmediate = 0x87;
// Clocked reads are 0x20 plus these flags; a length of n + 1 follows (16 bits for bytes, 8 for
// bits).
inline constexpr uint8_t ClockInBase = 0x20;
inline constexpr uint8_t ClockInBits = 0x02;
inline constexpr uint8_t ClockInFalling = 0x04;
inline constexpr uint8_t ClockInLsbFirst = 0x08;
// Bytes in, sampled on the falling edge, most significant bit first: how the ADC is read.
inline constexpr uint8_t ClockBytesInFallingMsbFirst = ClockInBase | ClockInFalling;
// The engine answers an opcode it does not know with this byte and the opcode.
inline constexpr uint8_t BadCommand = 0xFA;
// An opcode no FT2232 knows, sent to prove that writes and reads are in step.
inline constexpr uint8_t SyncProbe = 0xAA;
// More opcodes no MPSSE engine knows (the engine answers a bad opcode only when its bit 7 is
// set): each fast mode batch begins with the next of them, so that its answer names the batch it
// belongs to.
inline constexpr uint8_t FirstBatchTag = 0xA0;
inline constexpr int BatchTags = 16;

// The ADC on the low data byte.
inline constexpr uint8_t PinClock = 0x01;      // serial clock, output, idles low
inline constexpr uint8_t PinDataOut = 0x02;    // output, held low
inline constexpr uint8_t PinDataIn = 0x04;     // the ADC's data out; high also means "ready"
inline constexpr uint8_t PinChipSelect = 0x08; // output, active low
inline constexpr uint8_t PinDirections = PinClock | PinDataOut | PinChipSelect;
// Idle: chip select high, clock and data out low.
inline constexpr uint8_t IdleLevels = PinChipSelect;
// 12 MHz / ((1 + 15) * 2) = 375 kHz.
inline constexpr uint16_t ClockDivisor = 15;

// Timing. The engine's serial clock runs at 12 MHz / ((1 + divisor) * 2); one period shifts one
// bit. Rounded to whole nanoseconds: 2667 ns at the meter's divisor.
inline constexpr std::chrono::nanoseconds BitTime(uint16_t divisor) {
    return std::chrono::nanoseconds((2000LL * (1 + divisor) + 6) / 12);
}
// What the engine spends on one command besides its clocking; a pin read costs this much, so a
// run of reads is the only way to let time pass inside one write (the FT2232 has no wait
// command).
inline constexpr std::chrono::nanoseconds CommandTime{1000};

// One conversion shifts 16 bits out, most significant first: the ready bit, the 12-bit count,
// three bits that carry nothing.
inline constexpr uint16_t CountMax = 4095;
inline constexpr uint16_t EncodeCount(uint16_t count) {
    return static_cast<uint16_t>(0x8000 | ((count & CountMax) << 3));
}
inline constexpr uint16_t DecodeCount(uint8_t first, uint8_t second) {
    return static_cast<uint16_t>((first & 0x7F) * 32 + second / 8);
}

} // namespace Mpsse
