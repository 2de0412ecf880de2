#include "meter/BatchPlan.h"

#include "meter/Mpsse.h"

#include <algorithm>

namespace {
// Commands of one cycle besides its pin reads: chip select low, the clocked read, chip select
// high, the closing read.
constexpr int FixedCommands = 4;
// Commands of the batch besides its cycles: the tag, chip select high, the anchor read, the two
// send immediates.
constexpr int BatchCommands = 5;
constexpr int CountBits = 16;
} // namespace

std::chrono::nanoseconds BatchPlan::CycleEngineTime() const {
    return (pinReads + FixedCommands) * Mpsse::CommandTime +
           CountBits * Mpsse::BitTime(Mpsse::ClockDivisor);
}

std::chrono::nanoseconds BatchPlan::EngineTime() const {
    return cycles * CycleEngineTime() + BatchCommands * Mpsse::CommandTime;
}

BatchPlan PlanBatch(std::chrono::nanoseconds conversionTime) {
    BatchPlan plan;
    const auto reads =
        (conversionTime.count() + Mpsse::CommandTime.count() - 1) / Mpsse::CommandTime.count();
    plan.pinReads = static_cast<int>(std::clamp<int64_t>(reads, 1, BatchPlan::MaxPinReads));
    const int fitWritten = BatchPlan::CycleRoom / (plan.pinReads + 10);
    const int fitAnswer =
        (MeterChannel::BufferSize - BatchPlan::HeaderAnswerBytes) / plan.AnswerBytesPerCycle();
    const auto oneCycle = plan.CycleEngineTime();
    const auto wanted =
        (std::chrono::nanoseconds(BatchPlan::TargetTime) + oneCycle - std::chrono::nanoseconds(1)) /
        oneCycle;
    plan.cycles = static_cast<int>(
        std::clamp<int64_t>(wanted, 1, std::min({fitWritten, fitAnswer, BatchPlan::MaxCycles})));
    return plan;
}
