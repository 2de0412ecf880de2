#pragma once

#include "meter/BatchPlan.h"
#include "meter/MeterChannel.h"

#include <array>
#include <cstdint>
#include <span>

// One fast mode batch written to the module and not yet read: its shape, its tag and as much of
// its answer as has been read so far.
struct BatchInFlight {
    BatchPlan plan;
    uint8_t tag = 0;
    int32_t got = 0;
    std::array<uint8_t, MeterChannel::BufferSize> answer{};

    int32_t OwedBytes() const { return plan.AnswerBytes() - got; }
    std::span<const uint8_t> Answer() const {
        return {answer.data(), static_cast<std::size_t>(got)};
    }
};

// The batches in flight, oldest first. At most two: one the engine works on while the host reads
// the other's answer.
class BatchesInFlight {
public:
    static constexpr int Capacity = 2;

    int Count() const { return count_; }
    BatchInFlight& Oldest() { return slots_[static_cast<std::size_t>(oldest_)]; }
    // The batch behind the oldest; nullptr when there is none.
    BatchInFlight* Next() {
        return count_ > 1 ? &slots_[static_cast<std::size_t>((oldest_ + 1) % Capacity)] : nullptr;
    }
    // Nothing is added when all slots are taken.
    void Add(const BatchPlan& plan, uint8_t tag) {
        if (count_ == Capacity) {
            return;
        }
        BatchInFlight& batch = slots_[static_cast<std::size_t>((oldest_ + count_) % Capacity)];
        batch.plan = plan;
        batch.tag = tag;
        batch.got = 0;
        ++count_;
    }
    void DropOldest() {
        if (count_ == 0) {
            return;
        }
        oldest_ = (oldest_ + 1) % Capacity;
        --count_;
    }
    void Clear() { count_ = 0; }
    // Answer bytes still to come from every batch in flight.
    int32_t OwedBytes() const {
        int32_t owed = 0;
        for (int i = 0; i < count_; ++i) {
            owed += slots_[static_cast<std::size_t>((oldest_ + i) % Capacity)].OwedBytes();
        }
        return owed;
    }

private:
    std::array<BatchInFlight, Capacity> slots_{};
    int oldest_ = 0;
    int count_ = 0;
};
