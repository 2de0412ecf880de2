#include "measure/Envelope.h"

#include "measure/Power.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Rounds towards minus infinity, so that times before the epoch fall in slices of their own.
qint64 FloorDiv(qint64 value, qint64 divisor) {
    const qint64 quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

} // namespace

void Envelope::Tally::Add(qint64 timeUs, double levelDbm, double watts) {
    if (count == 0) {
        peakDbm = levelDbm;
        firstUs = timeUs;
    }
    ++count;
    sumWatts += watts;
    peakDbm = std::max(peakDbm, levelDbm);
    lastUs = timeUs;
}

void Envelope::Tally::Merge(const Tally& later) {
    if (later.count == 0) {
        return;
    }
    if (count == 0) {
        *this = later;
        return;
    }
    count += later.count;
    sumWatts += later.sumWatts;
    peakDbm = std::max(peakDbm, later.peakDbm);
    lastUs = later.lastUs;
}

Envelope::Envelope(EnvelopeWindow window) {
    SetWindow(window);
}

void Envelope::SetWindow(EnvelopeWindow window) {
    window.lengthUs = std::clamp(window.lengthUs, MinLengthUs, MaxLengthUs);
    window_ = window;
    sliceUs_ = std::max<qint64>(1, window.lengthUs / Slices);
    if (window.kind == EnvelopeWindow::Kind::Sliding) {
        bins_.assign(MaxSlidingReadings, 0);
    } else {
        bins_.clear();
        bins_.shrink_to_fit();
    }
    Reset();
}

void Envelope::Reset() {
    newestUs_.reset();
    histogram_.Clear();
    slices_.fill(Slice{});
    oldestSlice_ = 0;
    newestSlice_ = -1;
    binsHead_ = 0;
    binsHeld_ = 0;
    blockStartUs_.reset();
    filling_ = {};
    lastBlock_ = {};
    lastBlockHistogram_.Clear();
}

Envelope::Slice& Envelope::SlotOf(qint64 index) {
    return slices_[static_cast<std::size_t>(((index % Slices) + Slices) % Slices)];
}

const Envelope::Slice& Envelope::SlotOf(qint64 index) const {
    return slices_[static_cast<std::size_t>(((index % Slices) + Slices) % Slices)];
}

void Envelope::Add(qint64 timeUs, double levelDbm) {
    if (newestUs_ && timeUs < *newestUs_) {
        Reset();
    }
    if (!std::isfinite(levelDbm)) {
        AdvanceTo(timeUs);
        return;
    }
    newestUs_ = timeUs;
    const double watts = DbmToWatts(levelDbm);
    if (window_.kind == EnvelopeWindow::Kind::Sliding) {
        AddSliding(timeUs, levelDbm, watts);
        return;
    }
    if (!blockStartUs_) {
        blockStartUs_ = timeUs;
    }
    CloseBlocksTo(timeUs);
    filling_.Add(timeUs, levelDbm, watts);
    histogram_.Add(LevelHistogram::BinOf(levelDbm));
}

void Envelope::AdvanceTo(qint64 timeUs) {
    if (newestUs_ && timeUs < *newestUs_) {
        return;
    }
    newestUs_ = timeUs;
    if (window_.kind == EnvelopeWindow::Kind::Sliding) {
        SlideTo(timeUs);
    } else {
        CloseBlocksTo(timeUs);
    }
}

void Envelope::Add(const Reading& reading) {
    if (reading.Measured()) {
        Add(reading.timeUs, static_cast<double>(*reading.levelDbm));
    } else {
        AdvanceTo(reading.timeUs);
    }
}

void Envelope::AddSliding(qint64 timeUs, double levelDbm, double watts) {
    SlideTo(timeUs);
    const qint64 slice = FloorDiv(timeUs, sliceUs_);
    const bool held = newestSlice_ >= oldestSlice_;
    if (!held) {
        oldestSlice_ = slice;
        newestSlice_ = slice - 1;
    }
    // SlideTo has left fewer than Slices slices behind this one.
    for (qint64 index = newestSlice_ + 1; index <= slice; ++index) {
        SlotOf(index) = Slice{index, {}};
    }
    newestSlice_ = std::max(newestSlice_, slice);
    while (binsHeld_ == bins_.size() && oldestSlice_ < slice) {
        DropOldestSlice();
    }
    if (binsHeld_ == bins_.size()) {
        // One slice holds more readings than the ring: this one is left out.
        return;
    }
    const int bin = LevelHistogram::BinOf(levelDbm);
    bins_[(binsHead_ + binsHeld_) % bins_.size()] = static_cast<uint16_t>(bin);
    ++binsHeld_;
    histogram_.Add(bin);
    SlotOf(slice).tally.Add(timeUs, levelDbm, watts);
}

void Envelope::SlideTo(qint64 timeUs) {
    if (newestSlice_ < oldestSlice_) {
        return;
    }
    const qint64 lastGone = FloorDiv(timeUs, sliceUs_) - Slices;
    if (lastGone >= newestSlice_) {
        // Everything held has gone: no need to take the levels out one by one.
        histogram_.Clear();
        binsHead_ = 0;
        binsHeld_ = 0;
        slices_.fill(Slice{});
        oldestSlice_ = 0;
        newestSlice_ = -1;
        return;
    }
    while (oldestSlice_ <= lastGone) {
        DropOldestSlice();
    }
}

void Envelope::DropOldestSlice() {
    Slice& oldest = SlotOf(oldestSlice_);
    const auto count = static_cast<std::size_t>(
        std::min<qint64>(oldest.tally.count, static_cast<qint64>(binsHeld_)));
    for (std::size_t i = 0; i < count; ++i) {
        histogram_.Remove(bins_[binsHead_]);
        binsHead_ = (binsHead_ + 1) % bins_.size();
    }
    binsHeld_ -= count;
    oldest = Slice{};
    ++oldestSlice_;
}

void Envelope::CloseBlocksTo(qint64 timeUs) {
    if (!blockStartUs_ || timeUs < *blockStartUs_ + window_.lengthUs) {
        return;
    }
    const qint64 ended = (timeUs - *blockStartUs_) / window_.lengthUs;
    if (ended == 1) {
        lastBlock_ = filling_;
        std::swap(lastBlockHistogram_, histogram_);
    } else {
        // The last whole block came after the one filling and held nothing.
        lastBlock_ = {};
        lastBlockHistogram_.Clear();
    }
    histogram_.Clear();
    filling_ = {};
    *blockStartUs_ += ended * window_.lengthUs;
}

Envelope::Tally Envelope::Reported() const {
    if (window_.kind == EnvelopeWindow::Kind::Block) {
        return lastBlock_;
    }
    Tally sum;
    for (qint64 index = oldestSlice_; index <= newestSlice_; ++index) {
        sum.Merge(SlotOf(index).tally);
    }
    return sum;
}

const LevelHistogram& Envelope::ReportedHistogram() const {
    return window_.kind == EnvelopeWindow::Kind::Block ? lastBlockHistogram_ : histogram_;
}

std::optional<double> Envelope::ReportedAverageDbm(const Tally& tally) const {
    if (tally.count == 0) {
        return std::nullopt;
    }
    const double mean = tally.sumWatts / static_cast<double>(tally.count);
    if (!(mean > 0.0)) {
        return std::nullopt;
    }
    return WattsToDbm(mean);
}

qint64 Envelope::Readings() const {
    return Reported().count;
}

std::optional<qint64> Envelope::FirstUs() const {
    const Tally tally = Reported();
    return tally.count > 0 ? std::optional<qint64>(tally.firstUs) : std::nullopt;
}

std::optional<qint64> Envelope::LastUs() const {
    const Tally tally = Reported();
    return tally.count > 0 ? std::optional<qint64>(tally.lastUs) : std::nullopt;
}

std::optional<double> Envelope::PeakDbm() const {
    const Tally tally = Reported();
    return tally.count > 0 ? std::optional<double>(tally.peakDbm) : std::nullopt;
}

std::optional<double> Envelope::PeakWatts() const {
    const std::optional<double> peak = PeakDbm();
    return peak ? std::optional<double>(DbmToWatts(*peak)) : std::nullopt;
}

std::optional<double> Envelope::AverageDbm() const {
    return ReportedAverageDbm(Reported());
}

std::optional<double> Envelope::AverageWatts() const {
    const std::optional<double> average = AverageDbm();
    return average ? std::optional<double>(DbmToWatts(*average)) : std::nullopt;
}

std::optional<double> Envelope::CrestFactorDb() const {
    const Tally tally = Reported();
    const std::optional<double> average = ReportedAverageDbm(tally);
    return average ? std::optional<double>(tally.peakDbm - *average) : std::nullopt;
}

std::optional<double> Envelope::CcdfDb(double probability) const {
    const Tally tally = Reported();
    const std::optional<double> average = ReportedAverageDbm(tally);
    // Rounding may leave probability times the count a hair below 1 for exactly enough.
    if (!average || !(probability > 0.0) || probability > 1.0 ||
        probability * static_cast<double>(tally.count) < 1.0 - 1e-9) {
        return std::nullopt;
    }
    const std::optional<double> level = ReportedHistogram().LevelWithShareAbove(probability);
    return level ? std::optional<double>(*level - *average) : std::nullopt;
}

std::optional<double> Envelope::CcdfProbability(double aboveAverageDb) const {
    const std::optional<double> average = AverageDbm();
    if (!average || !std::isfinite(aboveAverageDb)) {
        return std::nullopt;
    }
    return ReportedHistogram().ShareAbove(*average + aboveAverageDb);
}

void Envelope::CollectCcdf(std::vector<CcdfPoint>& out) const {
    out.clear();
    for (const double probability : CurveProbabilities) {
        const std::optional<double> above = CcdfDb(probability);
        if (!above) {
            break;
        }
        out.push_back({probability, *above});
    }
}
