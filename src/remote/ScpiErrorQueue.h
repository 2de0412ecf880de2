#pragma once

#include "remote/ScpiError.h"

#include <deque>

// A client's error queue, oldest first. When it is full the newest entry becomes -350 "Queue
// overflow" and later errors are dropped until the queue is read.
class ScpiErrorQueue {
public:
    static constexpr std::size_t Capacity = 16;

    void Push(ScpiError error);
    // The oldest error, removed; 0,"No error" when the queue is empty.
    ScpiError Next();
    void Clear() { errors_.clear(); }
    std::size_t Size() const { return errors_.size(); }
    // The standard event status bits of the errors pushed since the last call (command,
    // execution, device-specific or query error), whether the queue kept them or not.
    int TakeEventBits() {
        const int bits = eventBits_;
        eventBits_ = 0;
        return bits;
    }

private:
    std::deque<ScpiError> errors_;
    int eventBits_ = 0;
};
