#include "measure/LevelEnvelope.h"

#include <algorithm>
#include <cmath>

LevelEnvelope::LevelEnvelope(qint64 spanMs, int columns) {
    Reshape(spanMs, columns);
}

void LevelEnvelope::Clear() {
    std::fill(slices_.begin(), slices_.end(), Slice{});
    newest_.reset();
    newestMs_ = 0;
}

size_t LevelEnvelope::SlotOf(qint64 index) const {
    const auto count = static_cast<qint64>(slices_.size());
    return static_cast<size_t>(((index % count) + count) % count);
}

void LevelEnvelope::Add(qint64 timeMs, double levelDbm) {
    if (!std::isfinite(levelDbm)) {
        return;
    }
    const auto count = static_cast<qint64>(slices_.size());
    const qint64 index = timeMs / sliceMs_;
    if (newest_ && index <= *newest_ - count) {
        // Older than the span: a clock set back. Start again from the new time rather than
        // drop every reading until the clock has caught up.
        Clear();
    }
    if (!newest_ || index > *newest_) {
        newest_ = index;
    }
    newestMs_ = std::max(newestMs_, timeMs);
    Slice& slot = slices_[SlotOf(index)];
    if (slot.index != index) {
        slot = {index, levelDbm, levelDbm};
        return;
    }
    slot.minDbm = std::min(slot.minDbm, levelDbm);
    slot.maxDbm = std::max(slot.maxDbm, levelDbm);
}

void LevelEnvelope::Reshape(qint64 spanMs, int columns) {
    std::vector<Column> held;
    CollectColumns(held);
    const qint64 newestMs = newestMs_;

    const int count = std::max(1, columns);
    spanMs_ = std::max<qint64>(spanMs, count);
    // Whole milliseconds per slice, rounded up, so the columns cover at least the span.
    sliceMs_ = (spanMs_ + count - 1) / count;
    slices_.assign(static_cast<size_t>(count), Slice{});
    newest_.reset();
    newestMs_ = 0;

    for (const Column& column : held) {
        Add(column.startMs, column.minDbm);
        Add(column.startMs, column.maxDbm);
    }
    if (!held.empty()) {
        newestMs_ = newestMs;
    }
}

void LevelEnvelope::CollectColumns(std::vector<Column>& out) const {
    out.clear();
    if (!newest_) {
        return;
    }
    const auto count = static_cast<qint64>(slices_.size());
    for (qint64 index = *newest_ - count + 1; index <= *newest_; ++index) {
        const Slice& slot = slices_[SlotOf(index)];
        // Whole slices may reach a little further back than the span.
        if (slot.index == index && (index + 1) * sliceMs_ > newestMs_ - spanMs_) {
            out.push_back({index * sliceMs_, slot.minDbm, slot.maxDbm});
        }
    }
}
