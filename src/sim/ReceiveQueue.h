#pragma once

#include "sim/SimClock.h"

#include <cstddef>
#include <cstdint>
#include <deque>

// The driver's receive queue of one interface. Each byte becomes visible to the host at a time
// (the USB link's delay) and after a number of queue-status polls (faults that answer late);
// bytes are seen strictly in order, so a hidden byte hides everything behind it.
class ReceiveQueue {
public:
    // Visible from the given time on, and once the poll count has reached visibleAtPoll.
    void Push(uint8_t byte, SimTime visibleAt, uint64_t visibleAtPoll = 0);

    // One queue-status call; faults count their delays in these.
    void CountPoll() { ++polls_; }
    uint64_t Polls() const { return polls_; }

    // Bytes the host can see now.
    std::size_t Waiting(SimTime now) const;
    // Moves up to `wanted` visible bytes to `out`; returns how many.
    std::size_t Take(uint8_t* out, std::size_t wanted, SimTime now);
    // Bytes due later than `latest` become visible at `latest` (the chip sends them sooner).
    void BringForward(SimTime latest);

    // Every byte, visible or not.
    std::size_t Size() const { return entries_.size(); }
    void Clear() { entries_.clear(); }

private:
    struct Entry {
        uint8_t byte = 0;
        SimTime visibleAt{};
        uint64_t visibleAtPoll = 0;
    };

    bool Visible(const Entry& entry, SimTime now) const {
        return entry.visibleAt <= now && entry.visibleAtPoll <= polls_;
    }

    std::deque<Entry> entries_;
    uint64_t polls_ = 0;
};
