#pragma once

#include <QtGlobal>

#include <cstdint>
#include <optional>
#include <vector>

// Levels counted in 0.01 dB bins from -100 to +30 dBm, the meter's span with room either side, in
// memory fixed at construction: the share of the levels above any level, and the level above
// which a given share lies, to a hundredth of a dB. Within a bin the levels are taken as spread
// evenly across it. A level beyond the span is counted in the bin at its end.
class LevelHistogram {
public:
    static constexpr double LowestDbm = -100.0;
    static constexpr double HighestDbm = 30.0;
    static constexpr double BinDb = 0.01;
    static constexpr int Bins = 13000;

    LevelHistogram();

    // The bin a level is counted in; a level that is not a number in the lowest.
    static int BinOf(double levelDbm);
    // A bin outside 0 to Bins - 1 is ignored.
    void Add(int bin);
    // One level less in the bin; a bin holding none is left alone.
    void Remove(int bin);
    void Clear();
    qint64 Count() const { return count_; }
    bool Empty() const { return count_ == 0; }

    // The share of the levels above `levelDbm`, 0 to 1; 0 when empty.
    double ShareAbove(double levelDbm) const;
    // The level that `share` of the levels lie above: the lowest level for 1, the highest as the
    // share goes to 0. Empty when empty, or for a share outside (0, 1].
    std::optional<double> LevelWithShareAbove(double share) const;

private:
    static double BinTopDbm(int bin) { return LowestDbm + (bin + 1) * BinDb; }

    std::vector<uint32_t> bins_;
    qint64 count_ = 0;
    // The bins that may hold levels: every one outside them is empty. Walks and Clear stay
    // within them.
    int lowest_ = Bins;
    int highest_ = -1;
};
