#include "measure/LevelHistogram.h"

#include <algorithm>
#include <cmath>

LevelHistogram::LevelHistogram() : bins_(Bins, 0) {}

int LevelHistogram::BinOf(double levelDbm) {
    if (std::isnan(levelDbm)) {
        return 0;
    }
    const double bin = std::floor((levelDbm - LowestDbm) / BinDb);
    return static_cast<int>(std::clamp(bin, 0.0, double{Bins - 1}));
}

void LevelHistogram::Add(int bin) {
    if (bin < 0 || bin >= Bins) {
        return;
    }
    ++bins_[static_cast<std::size_t>(bin)];
    ++count_;
    lowest_ = std::min(lowest_, bin);
    highest_ = std::max(highest_, bin);
}

void LevelHistogram::Remove(int bin) {
    if (bin < 0 || bin >= Bins || bins_[static_cast<std::size_t>(bin)] == 0) {
        return;
    }
    --bins_[static_cast<std::size_t>(bin)];
    --count_;
    if (count_ == 0) {
        lowest_ = Bins;
        highest_ = -1;
    }
}

void LevelHistogram::Clear() {
    if (highest_ >= lowest_) {
        std::fill(bins_.begin() + lowest_, bins_.begin() + highest_ + 1, 0u);
    }
    count_ = 0;
    lowest_ = Bins;
    highest_ = -1;
}

double LevelHistogram::ShareAbove(double levelDbm) const {
    if (count_ == 0 || std::isnan(levelDbm)) {
        return 0.0;
    }
    const int bin = BinOf(levelDbm);
    if (bin > highest_) {
        return 0.0;
    }
    // The part of the level's own bin above it, then every bin above that.
    double above = 0.0;
    if (bin >= lowest_) {
        const double part = std::clamp((BinTopDbm(bin) - levelDbm) / BinDb, 0.0, 1.0);
        above = part * bins_[static_cast<std::size_t>(bin)];
    }
    for (int i = std::max(bin + 1, lowest_); i <= highest_; ++i) {
        above += bins_[static_cast<std::size_t>(i)];
    }
    return std::min(1.0, above / static_cast<double>(count_));
}

std::optional<double> LevelHistogram::LevelWithShareAbove(double share) const {
    if (count_ == 0 || !(share > 0.0) || share > 1.0) {
        return std::nullopt;
    }
    const double wanted = share * static_cast<double>(count_);
    double above = 0.0;
    for (int i = highest_; i >= lowest_; --i) {
        const double held = bins_[static_cast<std::size_t>(i)];
        if (held > 0.0 && above + held >= wanted) {
            return BinTopDbm(i) - BinDb * (wanted - above) / held;
        }
        above += held;
    }
    // Rounding left the wanted count a hair above the total: the lowest level.
    return BinTopDbm(lowest_) - BinDb;
}
