// A client's reading buffer answered: a full buffer of a million levels written in each format
// FETC:ARR? offers. It runs on the event loop, between two passes of the measuring loop, so it
// must stay a small part of a second.
#include "remote/ScpiDataFormat.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr std::size_t FullBuffer = 1000000;

std::vector<double> Levels() {
    std::mt19937 random(11);
    std::normal_distribution<double> noise(-20.0, 0.05);
    std::vector<double> levels(FullBuffer);
    for (double& level : levels) {
        level = noise(random);
    }
    // Now and then a reading without a level.
    for (std::size_t i = 0; i < levels.size(); i += 997) {
        levels[i] = std::nan("");
    }
    return levels;
}

void FullBufferAnswered(benchmark::State& state) {
    const std::vector<double> levels = Levels();
    const ScpiDataFormat format{static_cast<ScpiDataFormat::Type>(state.range(0)), false};
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormattedValues(levels, format));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * levels.size()));
}

} // namespace

BENCHMARK(FullBufferAnswered)
    ->Arg(static_cast<int>(ScpiDataFormat::Type::Ascii))
    ->Arg(static_cast<int>(ScpiDataFormat::Type::Real32))
    ->Arg(static_cast<int>(ScpiDataFormat::Type::Real64))
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
