#pragma once

#include "measure/LevelHistogram.h"
#include "measure/Reading.h"

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The time the envelope's figures cover. Sliding: the newest time it was given and the length
// before it, moving on in fiftieths of the length, so the oldest fiftieth goes at once. Block:
// one length after another from the first reading on; the figures are the last whole block's
// and change once a length.
struct EnvelopeWindow {
    enum class Kind { Sliding, Block };

    Kind kind = Kind::Sliding;
    qint64 lengthUs = 1'000'000;
};

// One point of the CCDF: `probability` (0 to 1) of the power lying more than `aboveAverageDb`
// above the window's average power.
struct CcdfPoint {
    double probability = 0.0;
    double aboveAverageDb = 0.0;
};

// The envelope of a keyed or modulated signal from fast mode's stream of levels: over a window,
// the peak, the average (the mean power, not the mean of dB), the crest factor between them, and
// the CCDF of the power against the average. The meter's levels are the envelope's power as the
// detector saw it at each conversion, so the peak is the peak envelope power (PEP).
//
// Memory is fixed whatever the rate: a 0.01 dB histogram of the window's levels (LevelHistogram)
// gives the CCDF once the average is known, and a sliding window also keeps each level's bin,
// up to MaxSlidingReadings, to take it out again when its time has gone; beyond that many
// readings the oldest fiftieths go early. The peak and the average are exact, the CCDF to the
// histogram's bins. A window without readings gives nothing, never a number from before it.
//
// Feed it the measured readings in time order (Add), and the time of those that measured nothing
// (AdvanceTo), so that the window moves on through a gap.
class Envelope {
public:
    static constexpr qint64 MinLengthUs = 1'000;
    static constexpr qint64 MaxLengthUs = 10'000'000;
    static constexpr int Slices = 50;
    // The longest window's readings at 100,000 a second.
    static constexpr int MaxSlidingReadings = 1 << 20;
    // The probabilities CollectCcdf gives, from 100 % down to 0.01 %.
    static constexpr std::array<double, 13> CurveProbabilities{
        1.0, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.002, 0.001, 5e-4, 2e-4, 1e-4};

    explicit Envelope(EnvelopeWindow window = {});

    // The length held within MinLengthUs to MaxLengthUs; starts afresh.
    void SetWindow(EnvelopeWindow window);
    EnvelopeWindow Window() const { return window_; }
    void Reset();

    // A level measured at `timeUs` (microseconds since the epoch). A level that is not finite
    // only moves the time on. A time before the newest one's (the clock was set back) starts
    // afresh from this level.
    void Add(qint64 timeUs, double levelDbm);
    // Time has come to `timeUs` without a level: what has left the window goes. An earlier time
    // changes nothing.
    void AdvanceTo(qint64 timeUs);
    // A reading from the feed: its level if it measured one, else its time alone.
    void Add(const Reading& reading);

    // The readings in the window.
    qint64 Readings() const;
    // The times of the window's first and newest readings.
    std::optional<qint64> FirstUs() const;
    std::optional<qint64> LastUs() const;

    // The highest level, the peak envelope power.
    std::optional<double> PeakDbm() const;
    std::optional<double> PeakWatts() const;
    // The mean power.
    std::optional<double> AverageDbm() const;
    std::optional<double> AverageWatts() const;
    // The peak over the average, in dB; 0 for a steady carrier.
    std::optional<double> CrestFactorDb() const;

    // How far above the average (dB; below it is negative) `probability` of the power lies: the
    // CCDF's level at a probability, 0 < probability <= 1. Empty too when the window holds too
    // few readings for it, fewer than 1 / probability.
    std::optional<double> CcdfDb(double probability) const;
    // The probability of the power lying more than `aboveAverageDb` above the average.
    std::optional<double> CcdfProbability(double aboveAverageDb) const;
    // The CCDF at CurveProbabilities, as far down as the readings tell, into `out` (its storage
    // is reused); empty without readings.
    void CollectCcdf(std::vector<CcdfPoint>& out) const;

private:
    // The readings of one slice of the window, or of one block.
    struct Tally {
        qint64 count = 0;
        double sumWatts = 0.0;
        double peakDbm = 0.0;
        qint64 firstUs = 0;
        qint64 lastUs = 0;

        void Add(qint64 timeUs, double levelDbm, double watts);
        // `later` follows this one in time.
        void Merge(const Tally& later);
    };
    struct Slice {
        qint64 index = 0;
        Tally tally;
    };

    // The window's readings: the sliding window's slices summed, or the last whole block.
    Tally Reported() const;
    const LevelHistogram& ReportedHistogram() const;
    std::optional<double> ReportedAverageDbm(const Tally& tally) const;

    void AddSliding(qint64 timeUs, double levelDbm, double watts);
    // Drops the slices that end at or before `timeUs` less the length.
    void SlideTo(qint64 timeUs);
    void DropOldestSlice();
    Slice& SlotOf(qint64 index);
    const Slice& SlotOf(qint64 index) const;
    // Completes the blocks that end at or before `timeUs`.
    void CloseBlocksTo(qint64 timeUs);

    EnvelopeWindow window_;
    qint64 sliceUs_ = 1;
    std::optional<qint64> newestUs_;

    // Sliding: the histogram of the held slices, their slots (a ring over slice indices from
    // oldestSlice_ to newestSlice_), and each held level's bin, oldest first.
    LevelHistogram histogram_;
    std::array<Slice, Slices> slices_{};
    qint64 oldestSlice_ = 0;
    qint64 newestSlice_ = -1;
    std::vector<uint16_t> bins_;
    std::size_t binsHead_ = 0; // where the oldest held bin is
    std::size_t binsHeld_ = 0;

    // Block: the block filling (histogram_ holds its levels) and the last whole one.
    std::optional<qint64> blockStartUs_;
    Tally filling_;
    Tally lastBlock_;
    LevelHistogram lastBlockHistogram_;
};
