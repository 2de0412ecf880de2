#include "publish/OutgoingQueue.h"

#include <utility>

bool OutgoingQueue::Push(OutgoingMessage message) {
    bool kept = true;
    if (capacity_ == 0) {
        ++dropped_;
        return false;
    }
    while (messages_.size() >= capacity_) {
        messages_.pop_front();
        ++dropped_;
        kept = false;
    }
    messages_.push_back(std::move(message));
    return kept;
}
