#pragma once

#include "sim/DetectorLaw.h"
#include "sim/EnvelopeModel.h"
#include "sim/SimClock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

// The RF level and frequency applied to the meter's input, and the count the ADC converts for
// it: the selected range's detector curve as it drifts with frequency (DetectorLaw.h), plus
// optional seeded noise, rounded and held within 0 to 4095. The level may move about the one set
// by an envelope, conversion by conversion (EnvelopeModel.h). Counts queued directly are used
// first, one per conversion.
class RfSource {
public:
    static constexpr int Ranges = 4;
    static constexpr double MinimumLevelDbm = -90.0;
    static constexpr double MaximumLevelDbm = 20.0;
    static constexpr int MaxCount = 4095;

    RfSource();

    // Held within MinimumLevelDbm to MaximumLevelDbm; a level that is not a number is ignored.
    void SetLevelDbm(double level);
    double LevelDbm() const { return levelDbm_; }

    // The frequency of the applied signal; one that is not a positive number is ignored. The
    // reference frequency until set.
    void SetFrequencyHz(double hz);
    double FrequencyHz() const { return frequencyHz_; }

    // The frequency range of the applied signal, 1 to 4; other values are refused.
    bool SetRange(int range);
    int Range() const { return range_; }
    bool SetCurve(int range, DetectorCurve curve);
    DetectorCurve Curve(int range) const;

    // Gaussian noise of the given standard deviation in counts, repeatable for a seed; 0 is off.
    void SetNoise(double sigmaCounts, uint32_t seed);

    // How the applied power moves about the level set (EnvelopeModel.h); steady until set. A
    // refused setup leaves the envelope as it was.
    bool SetEnvelope(const EnvelopeSetup& setup) { return envelope_.Set(setup); }
    const EnvelopeSetup& Envelope() const { return envelope_.Setup(); }

    // Counts for the next conversions, before the level is used again; held within 0 to 4095.
    void QueueCounts(const std::vector<int>& counts);
    std::size_t QueuedCounts() const { return queued_.size(); }

    // The noiseless count of a level in the selected range at the frequency set.
    uint16_t CountForLevel(double levelDbm) const;
    // The level applied to the conversion starting at `time` (the engine's time): the level set,
    // moved by the envelope and held within MinimumLevelDbm to MaximumLevelDbm, a power of
    // nothing at the minimum. A steady envelope gives the level set, whatever the time.
    double NextLevelDbm(SimTime time);
    // The count of the next conversion, started at `time`.
    uint16_t NextCount(SimTime time = {});

private:
    static uint16_t ToCount(double counts);
    double CurveCounts(double levelDbm) const;

    double levelDbm_ = -20.0;
    double frequencyHz_ = DetectorLaw::ReferenceFrequencyHz;
    int range_ = 2;
    std::array<DetectorCurve, Ranges> curves_{};
    double noiseSigma_ = 0.0;
    std::mt19937 noise_;
    std::normal_distribution<double> gauss_;
    std::deque<uint16_t> queued_;
    EnvelopeModel envelope_;
};
