#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A fixed-capacity byte queue: what the chip sent and the program has not read yet.
class ReceiveFifo {
public:
    explicit ReceiveFifo(std::size_t capacity);

    std::size_t Size() const { return size_; }
    std::size_t Capacity() const { return storage_.size(); }
    std::size_t Free() const { return storage_.size() - size_; }

    // Appends as many of the bytes as fit; returns how many were taken.
    std::size_t Push(const uint8_t* data, std::size_t count);
    // Moves up to `count` of the oldest bytes to `out`; returns how many were moved.
    std::size_t Pop(uint8_t* out, std::size_t count);
    void Clear();

private:
    std::vector<uint8_t> storage_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};
