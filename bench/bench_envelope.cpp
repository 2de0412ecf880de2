// What the envelope's figures and burst capture cost per reading of fast mode's stream, which
// brings a reading every 20 us or so (some 50,000 a second): each must stay a small share of
// that. Also what the figures cost to read out for a display, over a full second of readings,
// and what the simulated source's envelopes cost per conversion.
#include "measure/Capture.h"
#include "measure/Envelope.h"
#include "sim/RfSource.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr qint64 ReadingStepUs = 20;

// Levels of Rayleigh-faded power about -20 dBm, the widest spread of the envelopes.
std::vector<double> NoiseLevels() {
    std::mt19937 random(5);
    std::exponential_distribution<double> power;
    std::vector<double> levels(1 << 16);
    for (double& level : levels) {
        level = -20.0 + 10.0 * std::log10(power(random));
    }
    return levels;
}

void EnvelopePerReading(benchmark::State& state, EnvelopeWindow::Kind kind) {
    const std::vector<double> levels = NoiseLevels();
    Envelope envelope({kind, 1'000'000});
    qint64 timeUs = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        envelope.Add(timeUs, levels[i]);
        timeUs += ReadingStepUs;
        i = (i + 1) % levels.size();
    }
    benchmark::DoNotOptimize(envelope.Readings());
}
BENCHMARK_CAPTURE(EnvelopePerReading, sliding, EnvelopeWindow::Kind::Sliding)
    ->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(EnvelopePerReading, block, EnvelopeWindow::Kind::Block)
    ->Unit(benchmark::kNanosecond);

// Peak, mean, crest factor and the CCDF's curve of a full 1 s window, as a display reads them.
void EnvelopeFiguresReadOut(benchmark::State& state) {
    const std::vector<double> levels = NoiseLevels();
    Envelope envelope;
    for (qint64 i = 0; i < 1'000'000 / ReadingStepUs; ++i) {
        envelope.Add(i * ReadingStepUs, levels[static_cast<std::size_t>(i) % levels.size()]);
    }
    std::vector<CcdfPoint> curve;
    for (auto _ : state) {
        benchmark::DoNotOptimize(envelope.PeakDbm());
        benchmark::DoNotOptimize(envelope.AverageDbm());
        benchmark::DoNotOptimize(envelope.CrestFactorDb());
        envelope.CollectCcdf(curve);
        benchmark::DoNotOptimize(curve.data());
    }
}
BENCHMARK(EnvelopeFiguresReadOut)->Unit(benchmark::kMicrosecond);

// Armed for the most readings, half of them before the trigger, and no edge: the ring's cost.
void CaptureWaitingPerReading(benchmark::State& state) {
    const std::vector<double> levels = NoiseLevels();
    Capture capture;
    CaptureSetup setup;
    setup.levelDbm = 100.0;
    setup.readings = CaptureSetup::MaxReadings;
    setup.preTriggerPercent = 50.0;
    capture.Arm(setup);
    qint64 timeUs = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        capture.Add(timeUs, levels[i]);
        timeUs += ReadingStepUs;
        i = (i + 1) % levels.size();
    }
    benchmark::DoNotOptimize(capture.GetState());
}
BENCHMARK(CaptureWaitingPerReading)->Unit(benchmark::kNanosecond);

// Captures of `range(0)` readings one after another on the noise's rises through its mean,
// re-armed as each completes: filling, triggering, recording and re-arming, per reading.
void CaptureRoundsPerReading(benchmark::State& state) {
    const std::vector<double> levels = NoiseLevels();
    Capture capture;
    CaptureSetup setup;
    setup.levelDbm = -20.0;
    setup.hysteresisDb = 3.0;
    setup.readings = static_cast<int>(state.range(0));
    setup.preTriggerPercent = 10.0;
    capture.Arm(setup);
    qint64 timeUs = 0;
    std::size_t i = 0;
    int64_t completed = 0;
    for (auto _ : state) {
        capture.Add(timeUs, levels[i]);
        if (capture.GetState() == Capture::State::Complete) {
            ++completed;
            capture.Rearm();
        }
        timeUs += ReadingStepUs;
        i = (i + 1) % levels.size();
    }
    state.counters["captures"] = static_cast<double>(completed);
}
BENCHMARK(CaptureRoundsPerReading)->Arg(1000)->Arg(100'000)->Unit(benchmark::kNanosecond);

// The simulated source's count per conversion with each envelope.
void SourceCountPerConversion(benchmark::State& state, EnvelopeSetup::Shape shape) {
    RfSource rf;
    EnvelopeSetup setup;
    setup.shape = shape;
    rf.SetEnvelope(setup);
    std::chrono::nanoseconds at{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(rf.NextCount(at));
        at += std::chrono::microseconds(ReadingStepUs);
    }
}
BENCHMARK_CAPTURE(SourceCountPerConversion, steady, EnvelopeSetup::Shape::Steady)
    ->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(SourceCountPerConversion, two_tone, EnvelopeSetup::Shape::TwoTone)
    ->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(SourceCountPerConversion, keyed, EnvelopeSetup::Shape::Keyed)
    ->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(SourceCountPerConversion, rayleigh, EnvelopeSetup::Shape::Rayleigh)
    ->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
