#pragma once

#include "sim/SimCall.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// Every library call made to the simulated driver, oldest first. The trace keeps the latest
// `Capacity` calls so a long demonstration run does not grow without end; tests stay far below it.
class CallTrace {
public:
    static constexpr std::size_t DefaultCapacity = 65536;

    void Record(SimCall call);

    const std::deque<SimCall>& Calls() const { return calls_; }
    std::vector<SimCall> CallsOf(SimFunction function) const;
    std::size_t CountOf(SimFunction function) const;
    // All bytes the device took, and all bytes read, in call order.
    std::vector<uint8_t> WrittenBytes() const;
    std::vector<uint8_t> ReadBytes() const;

    void Clear();
    void SetCapacity(std::size_t capacity);
    std::size_t Capacity() const { return capacity_; }
    // Calls dropped to stay within the capacity.
    std::size_t Dropped() const { return dropped_; }
    // A disabled trace records nothing.
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Enabled() const { return enabled_; }

private:
    void Trim();

    std::deque<SimCall> calls_;
    std::size_t capacity_ = DefaultCapacity;
    std::size_t dropped_ = 0;
    bool enabled_ = true;
};
