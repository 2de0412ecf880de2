#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// The counts read in this run, newest first, up to nine: the main window's level is their mean.
// A run starts empty, and a reading that gave no count never enters, so the mean is always one of
// counts actually read, never of empty slots.
class CountHistory {
public:
    static constexpr std::size_t Capacity = 9;

    void Clear() { size_ = 0; }
    void Add(uint16_t count);
    std::size_t Size() const { return size_; }
    // Slot 0 the newest count; only slots below Size() hold one.
    float operator[](std::size_t slot) const { return slots_.at(slot); }
    // The mean of the counts held, rounded to a whole count (halves upward); empty without one.
    std::optional<float> Mean() const;

private:
    std::array<float, Capacity> slots_{};
    std::size_t size_ = 0;
};
