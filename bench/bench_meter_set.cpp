// Two meters at once on the timed simulator (full-speed link, the converter's own conversion
// time): the reading rate of each with both measuring against the rate of one alone, for normal
// cycles run side by side (MeterSet::TakeReadings), for normal cycles one after the other, and
// for fast mode's batches with two in flight on each module in turn; and through the program's
// acquisition of several meters (MeterSetAcquisition), each meter's calibration converting its
// counts into published readings.
//
// The configurations take short turns in a row, so that a change in the machine's load falls on
// all of them; the ratios are the medians of the turns' ratios.
#include "calibration/StartupLoading.h"
#include "measure/MeterSetAcquisition.h"
#include "meter/BatchPlan.h"
#include "meter/MeterSet.h"
#include "sim/SimulatedD2xx.h"

#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

class NoPrompts : public Prompts {
public:
    PromptAnswer ShowMessage(const QString&, PromptButtons, PromptIcon) override {
        ++shown;
        return PromptAnswer::Ok;
    }
    std::optional<QString> AskOpenFile(const FileDialogRequest&) override { return {}; }
    std::optional<QString> AskSaveFile(const FileDialogRequest&) override { return {}; }
    int shown = 0;
};

// Two simulated modules at the hardware's pace, each with a meter of the set open on it.
struct TwoMeters {
    TwoMeters() {
        sim.SetModules(2);
        sim.UseHardwareTiming();
        sim.Trace().SetEnabled(false);
        sim.Rf(0).SetLevelDbm(-30.0);
        sim.Rf(1).SetLevelDbm(-10.0);
        set.Discover();
        set.OpenAll();
    }
    SimulatedD2xx sim;
    NoPrompts prompts;
    SteadyClock clock;
    MeterSet set{sim, prompts, clock};
};

using Clock = std::chrono::steady_clock;

// Readings of each meter per second over one turn of `turnMs`; `pass` takes the readings of one
// pass and adds them up per meter.
std::array<double, 2> RatesOverTurn(int turnMs,
                                    const std::function<void(std::array<int, 2>&)>& pass) {
    std::array<int, 2> readings{};
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::milliseconds(turnMs);
    while (Clock::now() < end) {
        pass(readings);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {readings[0] / seconds, readings[1] / seconds};
}

// Normal cycles of the meters `taking` part, side by side.
void SideBySide(MeterSet& set, std::array<bool, 2> taking, std::array<int, 2>& readings) {
    for (std::size_t meter = 0; meter < 2; ++meter) {
        set.At(meter).state.StopRequested = !taking[meter];
    }
    const std::vector<std::optional<ReadingOutcome>> outcomes = set.TakeReadings();
    for (std::size_t meter = 0; meter < 2; ++meter) {
        readings[meter] += outcomes[meter] && outcomes[meter]->Ok() ? 1 : 0;
    }
}

// Normal cycles one after the other.
void InTurn(MeterSet& set, std::array<bool, 2> taking, std::array<int, 2>& readings) {
    for (std::size_t meter = 0; meter < 2; ++meter) {
        if (taking[meter]) {
            readings[meter] += set.At(meter).link.TakeReading().Ok() ? 1 : 0;
        }
    }
}

// Fast mode: each module in turn writes its next batch and reads its oldest, two in flight.
void Batches(MeterSet& set, const BatchPlan& plan, std::array<bool, 2> taking,
             std::array<int, 2>& readings) {
    static std::array<uint16_t, 2 * BatchPlan::MaxCycles> counts{};
    for (std::size_t meter = 0; meter < 2; ++meter) {
        if (taking[meter]) {
            readings[meter] += set.At(meter).link.TakeBatch(plan, counts, 2).accepted;
        }
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

struct Figures {
    double alone = 0.0;
    std::array<double, 2> both{};
    double medianRatio = 0.0;
    double lowestRatio = 0.0;
};

// One meter alone and both, in alternating turns; the ratio is the lower of the two meters' in
// each turn pair.
Figures Compare(int turns, int turnMs,
                const std::function<void(std::array<bool, 2>, std::array<int, 2>&)>& pass,
                const std::function<void()>& betweenTurns) {
    Figures figures;
    std::vector<double> ratios;
    for (int turn = 0; turn < turns; ++turn) {
        const std::array<double, 2> alone = RatesOverTurn(turnMs, [&](std::array<int, 2>& r) {
            pass({true, false}, r);
        });
        betweenTurns();
        const std::array<double, 2> both = RatesOverTurn(turnMs, [&](std::array<int, 2>& r) {
            pass({true, true}, r);
        });
        betweenTurns();
        figures.alone += alone[0] / turns;
        figures.both[0] += both[0] / turns;
        figures.both[1] += both[1] / turns;
        ratios.push_back(std::min(both[0], both[1]) / alone[0]);
    }
    figures.medianRatio = Median(ratios);
    figures.lowestRatio = *std::min_element(ratios.begin(), ratios.end());
    return figures;
}

void Report(benchmark::State& state, const char* what, const Figures& f) {
    state.counters["readings_per_second_alone"] = f.alone;
    state.counters["readings_per_second_first_of_two"] = f.both[0];
    state.counters["readings_per_second_second_of_two"] = f.both[1];
    state.counters["ratio_median"] = f.medianRatio;
    std::printf("%s: one meter alone %.1f/s; with two, %.1f/s and %.1f/s; the slower of the two "
                "at %.1f %% of the rate alone (median of the turns; lowest turn %.1f %%)\n",
                what, f.alone, f.both[0], f.both[1], 100.0 * f.medianRatio, 100.0 * f.lowestRatio);
}

constexpr int Turns = 10;
constexpr int TurnMs = 300;

void TwoMetersSideBySide(benchmark::State& state) {
    TwoMeters m;
    for (auto _ : state) {
        const Figures f = Compare(
            Turns, TurnMs,
            [&](std::array<bool, 2> taking, std::array<int, 2>& r) {
                SideBySide(m.set, taking, r);
            },
            [] {});
        Report(state, "Normal cycles side by side", f);
    }
    state.counters["boxes"] = m.prompts.shown;
}
BENCHMARK(TwoMetersSideBySide)->Unit(benchmark::kMillisecond)->Iterations(1);

void TwoMetersOneAfterTheOther(benchmark::State& state) {
    TwoMeters m;
    for (auto _ : state) {
        const Figures f = Compare(
            Turns, TurnMs,
            [&](std::array<bool, 2> taking, std::array<int, 2>& r) { InTurn(m.set, taking, r); },
            [] {});
        Report(state, "Normal cycles one after the other", f);
    }
    state.counters["boxes"] = m.prompts.shown;
}
BENCHMARK(TwoMetersOneAfterTheOther)->Unit(benchmark::kMillisecond)->Iterations(1);

void TwoMetersFastMode(benchmark::State& state) {
    TwoMeters m;
    const BatchPlan plan = PlanBatch(SerialAdc::TypicalConversionTime);
    for (auto _ : state) {
        const Figures f = Compare(
            Turns, TurnMs,
            [&](std::array<bool, 2> taking, std::array<int, 2>& r) {
                Batches(m.set, plan, taking, r);
            },
            // The batches still in flight are read away between turns.
            [&] {
                m.set.At(0).link.DrainBatches();
                m.set.At(1).link.DrainBatches();
            });
        Report(state, "Fast mode, two batches in flight each", f);
    }
    state.counters["boxes"] = m.prompts.shown;
}
BENCHMARK(TwoMetersFastMode)->Unit(benchmark::kMillisecond)->Iterations(1);

class NoEvents : public EventPump {
public:
    void RunPendingEvents() override {}
};

// The acquisition of both meters on fresh settings, each meter's calibration loaded as a front
// end loads it.
struct TwoMetersMeasured {
    TwoMetersMeasured() {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        shared.AppName = QStringLiteral("Wattline");
        acquisition.Choose({0, 1});
        for (std::size_t i = 0; i < acquisition.Count(); ++i) {
            MeterSetAcquisition::Channel& channel = acquisition.At(i);
            LoadSettings(channel.meter.state, channel.store, channel.meter.lamp, m.prompts);
        }
        QObject::connect(&acquisition.Feed(), &ReadingFeed::readingTaken,
                         [this](const Reading& reading) {
                             if (counting != nullptr && reading.Measured()) {
                                 ++(*counting)[reading.meter == m.set.At(0).module.Name() ? 0 : 1];
                             }
                         });
    }
    QTemporaryDir config;
    QTemporaryDir data;
    TwoMeters m;
    SharedState shared;
    SettingsStore store{shared.AppName};
    NoEvents pump;
    MeterSetAcquisition acquisition{m.set, store, pump};
    std::array<int, 2>* counting = nullptr;
};

void TwoMetersThroughTheAcquisition(benchmark::State& state) {
    TwoMetersMeasured t;
    for (auto _ : state) {
        const Figures f = Compare(
            Turns, TurnMs,
            [&](std::array<bool, 2> taking, std::array<int, 2>& r) {
                // The second meter sits out the turns of the first alone.
                t.m.set.At(1).state.StopRequested = !taking[1];
                t.counting = &r;
                t.acquisition.Pass();
                t.counting = nullptr;
            },
            [] {});
        Report(state, "Through the acquisition of several meters", f);
    }
    state.counters["boxes"] = t.m.prompts.shown;
}
BENCHMARK(TwoMetersThroughTheAcquisition)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
