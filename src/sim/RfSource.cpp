#include "sim/RfSource.h"

#include <algorithm>
#include <cmath>

RfSource::RfSource() = default;

void RfSource::SetLevelDbm(double level) {
    if (std::isfinite(level)) {
        levelDbm_ = std::clamp(level, MinimumLevelDbm, MaximumLevelDbm);
    }
}

void RfSource::SetFrequencyHz(double hz) {
    if (std::isfinite(hz) && hz > 0.0) {
        frequencyHz_ = hz;
    }
}

bool RfSource::SetRange(int range) {
    if (range < 1 || range > Ranges) {
        return false;
    }
    range_ = range;
    return true;
}

bool RfSource::SetCurve(int range, DetectorCurve curve) {
    if (range < 1 || range > Ranges || !std::isfinite(curve.countAtMinus80) ||
        !std::isfinite(curve.countsPerDb)) {
        return false;
    }
    // Ranges count from 1 and the array from 0, hence the check above before indexing.
    curves_[static_cast<std::size_t>(range - 1)] = curve;
    return true;
}

DetectorCurve RfSource::Curve(int range) const {
    if (range < 1 || range > Ranges) {
        return {};
    }
    return curves_[static_cast<std::size_t>(range - 1)];
}

void RfSource::SetNoise(double sigmaCounts, uint32_t seed) {
    noiseSigma_ = std::isfinite(sigmaCounts) && sigmaCounts > 0.0 ? sigmaCounts : 0.0;
    noise_.seed(seed);
    // The distribution may hold back a value from its last draw; without the reset, the same seed
    // could give a different sequence.
    gauss_.reset();
}

void RfSource::QueueCounts(const std::vector<int>& counts) {
    for (const int count : counts) {
        // Clamped before narrowing, as -1 would otherwise wrap to 65535.
        queued_.push_back(static_cast<uint16_t>(std::clamp(count, 0, MaxCount)));
    }
}

uint16_t RfSource::ToCount(double counts) {
    return static_cast<uint16_t>(std::lround(std::clamp(counts, 0.0, double{MaxCount})));
}

double RfSource::CurveCounts(double levelDbm) const {
    return DetectorLaw::Counts(curves_[static_cast<std::size_t>(range_ - 1)], levelDbm,
                               frequencyHz_);
}

uint16_t RfSource::CountForLevel(double levelDbm) const {
    return ToCount(CurveCounts(levelDbm));
}

double RfSource::NextLevelDbm(SimTime time) {
    if (envelope_.IsSteady()) {
        return levelDbm_;
    }
    const double factor = envelope_.PowerFactor(time);
    if (!(factor > 0.0)) {
        return MinimumLevelDbm;
    }
    return std::clamp(levelDbm_ + 10.0 * std::log10(factor), MinimumLevelDbm, MaximumLevelDbm);
}

uint16_t RfSource::NextCount(SimTime time) {
    if (!queued_.empty()) {
        const uint16_t count = queued_.front();
        queued_.pop_front();
        return count;
    }
    double counts = CurveCounts(NextLevelDbm(time));
    if (noiseSigma_ > 0.0) {
        counts += noiseSigma_ * gauss_(noise_);
    }
    return ToCount(counts);
}
