#include "measure/CountHistory.h"

#include <cmath>

void CountHistory::Add(uint16_t count) {
    for (std::size_t slot = slots_.size() - 1; slot > 0; --slot) {
        slots_.at(slot) = slots_.at(slot - 1);
    }
    slots_[0] = static_cast<float>(count);
    if (size_ < slots_.size()) {
        ++size_;
    }
}

std::optional<float> CountHistory::Mean() const {
    if (size_ == 0) {
        return std::nullopt;
    }
    // Oldest first, in single precision: with nine whole counts this is their mean to the
    // nearest whole count (+4.5, fraction dropped), never exactly halfway.
    float sum = 0.0f;
    for (std::size_t slot = size_; slot > 0; --slot) {
        sum += slots_.at(slot - 1);
    }
    const auto n = static_cast<float>(size_);
    return std::floor((sum + n / 2.0f) / n);
}
