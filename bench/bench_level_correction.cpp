// What correcting one reading for the losses in front of the sensor and giving it an uncertainty
// costs: the spread of the newest levels, the uncertainty budget, and the loss stack's total at a
// frequency, with tables as long as a network analyser's sweeps.
#include "calibration/LossStack.h"
#include "measure/LevelSpread.h"
#include "measure/Uncertainty.h"

#include <benchmark/benchmark.h>

namespace {

void SpreadPerLevel(benchmark::State& state) {
    LevelSpread spread;
    spread.SetCount(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        spread.Add(-20.0 + (i++ % 17) * 0.01);
        benchmark::DoNotOptimize(spread.SpreadDb());
    }
}
BENCHMARK(SpreadPerLevel)->Arg(32)->Arg(LevelSpread::MaxCount)->Unit(benchmark::kNanosecond);

void UncertaintyPerReading(benchmark::State& state) {
    UncertaintyInputs inputs;
    inputs.levelDistanceDb = 0.3;
    inputs.frequencyRatio = 1.2;
    inputs.sourceReturnLossDb = 20.0;
    inputs.sensorReturnLossDb = 15.0;
    inputs.readingSpreadDb = 0.05;
    inputs.averagingCount = 8;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LevelUncertainty(inputs));
    }
}
BENCHMARK(UncertaintyPerReading)->Unit(benchmark::kNanosecond);

// A pad, and a cable and a coupler each known at `points` frequencies from 1 MHz to 6 GHz.
void LossTotalPerReading(benchmark::State& state) {
    const auto points = static_cast<int>(state.range(0));
    std::vector<LossPoint> table;
    for (int i = 0; i < points; ++i) {
        table.push_back({1e6 + i * (6e9 - 1e6) / (points - 1), 0.1 + 0.001 * i});
    }
    LossStack stack;
    stack.components.push_back(MakeFixedLoss(QStringLiteral("pad"), 30.0).component);
    stack.components.push_back(MakeTableLoss(QStringLiteral("cable"), table).component);
    stack.components.push_back(MakeTableLoss(QStringLiteral("coupler"), table).component);
    double frequencyHz = 433.92e6;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TotalLoss(stack, frequencyHz));
        frequencyHz = frequencyHz < 5e9 ? frequencyHz * 1.01 : 433.92e6;
    }
}
BENCHMARK(LossTotalPerReading)->Arg(201)->Arg(1601)->Arg(100000)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
