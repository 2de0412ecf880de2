// The frequency calibration's conversion, which runs once per reading: a count at a frequency
// turned into a level on grids of growing size, against the range table's rule on the same counts.
#include "calibration/Correction.h"
#include "calibration/GridConversion.h"
#include "measure/LevelConversion.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// `frequencies` frequencies from 1 MHz to 6 GHz, 20 levels each.
FrequencyGrid Grid(int frequencies) {
    std::vector<GridPoint> points;
    for (int f = 0; f < frequencies; ++f) {
        // Steps are even in ratio: the exponent runs from 0 to 1, so the last frequency is 1 MHz
        // times 6000. A grid of one frequency divides by 1 instead of 0 and stays at 1 MHz.
        const double hz = 1e6 * std::pow(6000.0, f / std::max(1.0, frequencies - 1.0));
        for (int level = 0; level < 20; ++level) {
            // Levels run from -80 to 15 dBm and counts from 200 to 4000, shifted by up to 6 so
            // that neighbouring frequencies differ.
            points.push_back({hz, -80.0 + 5.0 * level, 200.0 + 200.0 * level + f % 7,
                              QDate(2025, 1, 1), QString()});
        }
    }
    return *BuildGrid(points, 0.1).grid;
}

struct Inputs {
    std::vector<double> hz;
    std::vector<float> counts;
};

Inputs RandomInputs() {
    // The fixed seed gives both benchmarks the same counts on every run.
    std::mt19937 random(7);
    // Exponents of ten: 9.78 is about 6.03 GHz, so a few inputs lie just above the grid's top.
    // Counts below 200 likewise fall under its lowest.
    std::uniform_real_distribution<double> decades(6.0, 9.78);
    std::uniform_int_distribution<int> count(0, 4095);
    Inputs inputs;
    for (int i = 0; i < 1024; ++i) {
        inputs.hz.push_back(std::pow(10.0, decades(random)));
        inputs.counts.push_back(static_cast<float>(count(random)));
    }
    return inputs;
}

void GridCorrectionPerReading(benchmark::State& state) {
    const FrequencyGrid grid = Grid(static_cast<int>(state.range(0)));
    const Inputs inputs = RandomInputs();
    std::size_t i = 0;
    for (auto _ : state) {
        const Correction c = GridCorrection(grid, inputs.counts[i], inputs.hz[i]);
        benchmark::DoNotOptimize(c.levelDbm);
        // Wraps after 1024 inputs, all drawn before timing starts.
        i = (i + 1) % inputs.hz.size();
    }
}
BENCHMARK(GridCorrectionPerReading)->Arg(1)->Arg(40)->Arg(500)->Arg(1000);

void RangeTablePerReading(benchmark::State& state) {
    SharedState shared;
    for (std::size_t k = 0; k < shared.CalTable.size(); ++k) {
        // Rises by 40 counts an entry, from 200.
        shared.CalTable[k] = static_cast<float>(200 + 40 * k);
    }
    const Inputs inputs = RandomInputs();
    std::size_t i = 0;
    for (auto _ : state) {
        const Correction c = Correct(shared, 1, inputs.counts[i]);
        benchmark::DoNotOptimize(c.levelDbm);
        i = (i + 1) % inputs.counts.size();
    }
}
BENCHMARK(RangeTablePerReading);

} // namespace

BENCHMARK_MAIN();
