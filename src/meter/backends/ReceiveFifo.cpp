/*
 * A ring buffer of fixed capacity, in which head_ marks the oldest byte and the write position
 * follows from head_ and size_. Push and Pop return how many bytes they moved, which may be fewer
 * than asked.
 */
#include "meter/backends/ReceiveFifo.h"

#include <algorithm>
#include <cstring>

ReceiveFifo::ReceiveFifo(std::size_t capacity) : storage_(capacity) {}

std::size_t ReceiveFifo::Push(const uint8_t* data, std::size_t count) {
    const std::size_t taken = std::min(count, Free());
    // The max avoids a remainder by zero when the capacity is zero.
    std::size_t tail = (head_ + size_) % std::max<std::size_t>(storage_.size(), 1);
    std::size_t done = 0;
    while (done < taken) {
        // Splits the copy at the end of storage: with capacity 8 and tail 6, five bytes go in as
        // two, then three at the start.
        const std::size_t run = std::min(taken - done, storage_.size() - tail);
        std::memcpy(storage_.data() + tail, data + done, run);
        done += run;
        tail = (tail + run) % storage_.size();
    }
    size_ += taken;
    return taken;
}

std::size_t ReceiveFifo::Pop(uint8_t* out, std::size_t count) {
    const std::size_t given = std::min(count, size_);
    std::size_t done = 0;
    while (done < given) {
        const std::size_t run = std::min(given - done, storage_.size() - head_);
        std::memcpy(out + done, storage_.data() + head_, run);
        done += run;
        head_ = (head_ + run) % storage_.size();
    }
    size_ -= given;
    // Starting over at the front lets the next Push copy in one run.
    if (size_ == 0) {
        head_ = 0;
    }
    return given;
}

void ReceiveFifo::Clear() {
    head_ = 0;
    size_ = 0;
}
