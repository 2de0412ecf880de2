/*
 * Keeps a bounded log of simulated calls, oldest first, and answers questions about it by scanning
 * what is still held. Calls that Trim has dropped are missing from the counts and the byte
 * streams.
 */
#include "sim/CallTrace.h"

#include <algorithm>
#include <iterator>
#include <utility>

void CallTrace::Record(SimCall call) {
    // A call made while disabled is not counted as dropped either.
    if (!enabled_) {
        return;
    }
    calls_.push_back(std::move(call));
    Trim();
}

std::vector<SimCall> CallTrace::CallsOf(SimFunction function) const {
    std::vector<SimCall> matching;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(matching),
                 [function](const SimCall& call) { return call.function == function; });
    return matching;
}

std::size_t CallTrace::CountOf(SimFunction function) const {
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(),
                      [function](const SimCall& call) { return call.function == function; }));
}

std::vector<uint8_t> CallTrace::WrittenBytes() const {
    std::vector<uint8_t> bytes;
    for (const SimCall& call : calls_) {
        bytes.insert(bytes.end(), call.written.begin(), call.written.end());
    }
    return bytes;
}

std::vector<uint8_t> CallTrace::ReadBytes() const {
    std::vector<uint8_t> bytes;
    for (const SimCall& call : calls_) {
        bytes.insert(bytes.end(), call.read.begin(), call.read.end());
    }
    return bytes;
}

// The capacity and the enabled flag stay as they are.
void CallTrace::Clear() {
    calls_.clear();
    dropped_ = 0;
}

void CallTrace::SetCapacity(std::size_t capacity) {
    capacity_ = capacity;
    Trim();
}

void CallTrace::Trim() {
    // With capacity 3 and 5 calls held, the two oldest go and dropped_ grows by 2.
    while (calls_.size() > capacity_) {
        calls_.pop_front();
        ++dropped_;
    }
}
