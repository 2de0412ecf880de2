#include "sim/SimulatedGenerator.h"

#include <algorithm>
#include <cmath>

namespace {

bool Within(double value, double lowest, double highest) {
    return std::isfinite(value) && value >= lowest && value <= highest;
}

} // namespace

SimulatedGenerator::SimulatedGenerator(RfSource& input, QObject* parent)
    : QObject(parent), input_(input) {
    Apply();
}

bool SimulatedGenerator::SetRange(const Span& span) {
    if (!std::isfinite(span.minimumHz) || !std::isfinite(span.maximumHz) ||
        !std::isfinite(span.minimumDbm) || !std::isfinite(span.maximumDbm) ||
        !(span.minimumHz > 0.0) || span.minimumHz > span.maximumHz ||
        span.minimumDbm > span.maximumDbm) {
        return false;
    }
    span_ = span;
    frequencyHz_ = std::clamp(frequencyHz_, span_.minimumHz, span_.maximumHz);
    levelDbm_ = std::clamp(levelDbm_, span_.minimumDbm, span_.maximumDbm);
    Apply();
    return true;
}

bool SimulatedGenerator::SetFrequencyHz(double hz) {
    if (!Within(hz, span_.minimumHz, span_.maximumHz)) {
        return false;
    }
    frequencyHz_ = hz;
    Apply();
    return true;
}

bool SimulatedGenerator::SetLevelDbm(double levelDbm) {
    if (!Within(levelDbm, span_.minimumDbm, span_.maximumDbm)) {
        return false;
    }
    levelDbm_ = levelDbm;
    DrawError();
    Apply();
    return true;
}

void SimulatedGenerator::SetOutput(bool on) {
    output_ = on;
    Apply();
}

bool SimulatedGenerator::SetLevelErrorDb(double db) {
    if (!Within(db, -MaxLevelErrorDb, MaxLevelErrorDb)) {
        return false;
    }
    levelErrorDb_ = db;
    Apply();
    return true;
}

bool SimulatedGenerator::SetNoiseDb(double sigmaDb) {
    if (!Within(sigmaDb, 0.0, MaxNoiseDb)) {
        return false;
    }
    noiseDb_ = sigmaDb;
    emit changed();
    return true;
}

void SimulatedGenerator::Seed(std::uint32_t seed) {
    noise_.seed(seed);
    gauss_.reset();
}

void SimulatedGenerator::Reset() {
    frequencyHz_ = std::clamp(ResetFrequencyHz, span_.minimumHz, span_.maximumHz);
    levelDbm_ = std::clamp(ResetLevelDbm, span_.minimumDbm, span_.maximumDbm);
    output_ = false;
    DrawError();
    Apply();
}

void SimulatedGenerator::DrawError() {
    if (noiseDb_ <= 0.0) {
        drawnErrorDb_ = 0.0;
        return;
    }
    drawnErrorDb_ = noiseDb_ * std::clamp(gauss_(noise_), -NoiseBound, NoiseBound);
}

void SimulatedGenerator::Apply() {
    input_.SetFrequencyHz(frequencyHz_);
    input_.SetLevelDbm(output_ ? OutputLevelDbm() : RfSource::MinimumLevelDbm);
    emit changed();
}
