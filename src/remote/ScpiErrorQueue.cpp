/*
 * Entries join at the back and leave from the front, while Push gathers event bits before it looks
 * at the room left.
 */
#include "remote/ScpiErrorQueue.h"

void ScpiErrorQueue::Push(ScpiError error) {
    eventBits_ |= StandardEventBit(error.code);
    if (errors_.size() < Capacity) {
        errors_.push_back(std::move(error));
        return;
    }
    errors_.back() = {ScpiCode::QueueOverflow, {}};
}

ScpiError ScpiErrorQueue::Next() {
    if (errors_.empty()) {
        return {};
    }
    ScpiError oldest = std::move(errors_.front());
    errors_.pop_front();
    return oldest;
}
