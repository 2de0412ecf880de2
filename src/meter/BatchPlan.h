#pragma once

#include "meter/MeterChannel.h"

#include <chrono>

// The shape of one batch of conversion cycles in fast mode, written in one go:
//   the batch's tag                     1 byte; an opcode no engine knows, answered 0xFA, tag
//   set low byte (chip select high)     3 bytes
//   read low byte                       1 byte; the first cycle's anchor
//   send immediate                      the answer so far goes out at once: with a batch ahead
//                                       of this one unread, its tag shows that the answer ahead
//                                       ended in place
// then for each cycle:
//   set low byte (chip select low)      3 bytes
//   read low byte x pinReads            waits out the conversion; the last read shows ready
//   clock two bytes in                  3 bytes, 16 serial clock periods
//   set low byte (chip select high)     3 bytes
//   read low byte                       1 byte; chip select high ends the cycle, anchors the next
// and one send immediate after the last cycle. The answer is the tag's two bytes, the anchor,
// and pinReads + 3 bytes for each cycle.
struct BatchPlan {
    int cycles = 1;
    int pinReads = 1;

    static constexpr int HeaderWrittenBytes = 6;
    static constexpr int HeaderAnswerBytes = 3;

    int WrittenBytes() const { return HeaderWrittenBytes + cycles * (pinReads + 10) + 1; }
    int AnswerBytesPerCycle() const { return pinReads + 3; }
    int AnswerBytes() const { return HeaderAnswerBytes + cycles * AnswerBytesPerCycle(); }
    // Within the link's buffers.
    bool Fits() const {
        return cycles >= 1 && pinReads >= 1 && WrittenBytes() <= MeterChannel::BufferSize &&
               AnswerBytes() <= MeterChannel::BufferSize;
    }
    // The engine's time for one cycle, and for the whole batch.
    std::chrono::nanoseconds CycleEngineTime() const;
    std::chrono::nanoseconds EngineTime() const;

    // What one batch aims to take: long enough that the USB round trip is a small share of it,
    // short enough that the window stays lively.
    static constexpr std::chrono::milliseconds TargetTime{3};
    // Room in the output buffer for the cycles: all but the header and the send immediate.
    static constexpr int CycleRoom = MeterChannel::BufferSize - HeaderWrittenBytes - 1;
    // The most cycles the link's buffers can stage or take back (one pin read each).
    static constexpr int MaxCycles = CycleRoom / 11;
    static constexpr int MaxPinReads = CycleRoom - 10;
};

// The batch for the converter's conversion time: enough pin reads to cover it, and as many
// cycles as take about TargetTime without overflowing the link's buffers.
BatchPlan PlanBatch(std::chrono::nanoseconds conversionTime);
