#pragma once

#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <vector>

// Levels against time, reduced to one column per pixel of a chart: each column keeps the lowest
// and highest level of its slice of time, so a peak shorter than a pixel still shows however
// fast the readings come. Holds one span of time up to the newest level; older columns drop out.
class LevelEnvelope {
public:
    struct Column {
        // Start of the column's slice, milliseconds since the epoch.
        qint64 startMs;
        double minDbm;
        double maxDbm;
    };

    // `columns` of at least one, `spanMs` of at least one millisecond per column.
    LevelEnvelope(qint64 spanMs, int columns);

    // `timeMs` in milliseconds since the epoch.
    void Add(qint64 timeMs, double levelDbm);
    // A new span or width; the columns held so far are merged into the new slices.
    void Reshape(qint64 spanMs, int columns);
    void Clear();

    // The columns within the span, oldest first, into `out` (its storage is reused).
    void CollectColumns(std::vector<Column>& out) const;

    bool Empty() const { return !newest_.has_value(); }
    // The time of the newest level added.
    qint64 NewestMs() const { return newestMs_; }
    qint64 SpanMs() const { return spanMs_; }
    qint64 SliceMs() const { return sliceMs_; }
    int ColumnCount() const { return static_cast<int>(slices_.size()); }

private:
    struct Slice {
        qint64 index = -1; // which slice of time the slot holds; -1 for none
        double minDbm = 0.0;
        double maxDbm = 0.0;
    };

    // The slot of a slice of time: the slots form a ring.
    size_t SlotOf(qint64 index) const;

    qint64 spanMs_ = 1;
    qint64 sliceMs_ = 1;
    std::vector<Slice> slices_;
    std::optional<qint64> newest_;
    qint64 newestMs_ = 0;
};
