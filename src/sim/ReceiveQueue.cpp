/*
 * Holds bytes in arrival order and hands out those at the front that are due by both time and poll
 * count.
 */
#include "sim/ReceiveQueue.h"

void ReceiveQueue::Push(uint8_t byte, SimTime visibleAt, uint64_t visibleAtPoll) {
    entries_.push_back({byte, visibleAt, visibleAtPoll});
}

std::size_t ReceiveQueue::Waiting(SimTime now) const {
    std::size_t count = 0;
    // Stops at the first hidden byte, so the count matches what Take could deliver at the same
    // time.
    while (count < entries_.size() && Visible(entries_[count], now)) {
        ++count;
    }
    return count;
}

std::size_t ReceiveQueue::Take(uint8_t* out, std::size_t wanted, SimTime now) {
    std::size_t taken = 0;
    while (taken < wanted && !entries_.empty() && Visible(entries_.front(), now)) {
        out[taken++] = entries_.front().byte;
        entries_.pop_front();
    }
    return taken;
}

void ReceiveQueue::BringForward(SimTime latest) {
    for (Entry& entry : entries_) {
        // Bytes already due earlier keep their time.
        if (entry.visibleAt > latest) {
            entry.visibleAt = latest;
        }
    }
}
