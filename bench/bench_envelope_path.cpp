// The measuring path in fast mode with the envelope's figures and a burst capture attached to it,
// against the same path without them: the reading rate of two programs side by side on two
// simulated meters at full speed, timed in short turns so that a change in the machine's load
// falls on both; the ratio is the median of the turns' ratios. Attached alone (as the SCPI
// server has them), and as the bench window has them with its envelope page shown.
#include "BenchApp.h"
#include "measure/EnvelopeWatch.h"
#include "ui/BenchWindow.h"

#include <QTabWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace bench;

constexpr int Turns = 12;
constexpr int TurnMs = 500;

void Fast(App& app) {
    AtFullSpeed(app);
    app.form.Measuring().Options().SetSpeed(MeasuringSpeed::Fast);
}

// An armed capture that never triggers keeps writing its pre-trigger ring: its dearest state.
CaptureSetup NeverTriggered() {
    CaptureSetup setup;
    setup.levelDbm = 100.0;
    setup.readings = 10'000;
    setup.preTriggerPercent = 50.0;
    return setup;
}

// The rates of `plain` and `attached` in alternating turns, into the benchmark's counters.
void CompareRates(benchmark::State& state, App& plain, App& attached, const char* what) {
    for (auto _ : state) {
        RunFigures without;
        RunFigures with;
        std::vector<double> ratios;
        for (int turn = 0; turn < Turns; ++turn) {
            const RunFigures a = RunBehindStart(plain, TurnMs);
            const RunFigures b = RunBehindStart(attached, TurnMs);
            ratios.push_back((b.readings / b.seconds) / (a.readings / a.seconds));
            without.seconds += a.seconds;
            without.readings += a.readings;
            with.seconds += b.seconds;
            with.readings += b.readings;
        }
        std::sort(ratios.begin(), ratios.end());
        const double median = (ratios[Turns / 2 - 1] + ratios[Turns / 2]) / 2.0;
        const double rateWithout = without.readings / without.seconds;
        const double rateWith = with.readings / with.seconds;
        state.counters["readings_per_second_without"] = rateWithout;
        state.counters["readings_per_second_with"] = rateWith;
        state.counters["ratio_of_totals"] = rateWith / rateWithout;
        state.counters["ratio_median"] = median;
        std::printf("Fast mode with %s: %.0f readings/s against %.0f/s without; median of %d "
                    "turns %.1f %% (lowest %.1f %%, highest %.1f %%)\n",
                    what, rateWith, rateWithout, Turns, 100.0 * median, 100.0 * ratios.front(),
                    100.0 * ratios.back());
    }
}

// The envelope's figures over a sliding second and an armed capture, fed by every reading.
void ReadingRateWithEnvelopeWatch(benchmark::State& state) {
    App plain;
    Fast(plain);
    App attached;
    Fast(attached);
    EnvelopeWatch watch(attached.form.Measuring().Feed(), attached.form.Presentation());
    watch.Arm(NeverTriggered());
    CompareRates(state, plain, attached, "the envelope and an armed capture");
    state.counters["envelope_readings"] = static_cast<double>(watch.Figures().Readings());
}
BENCHMARK(ReadingRateWithEnvelopeWatch)->Unit(benchmark::kMillisecond)->Iterations(1);

// The bench window open on its envelope page, its capture armed, against no bench at all.
void ReadingRateWithBenchEnvelopePage(benchmark::State& state) {
    App plain;
    Fast(plain);
    App benched;
    Fast(benched);
    benched.form.ShowBench();
    auto* bench = benched.form.findChild<BenchWindow*>();
    auto* pages = bench->findChild<QTabWidget*>(QStringLiteral("tabBenchPages"));
    pages->setCurrentIndex(1);
    bench->Envelope().Arm(NeverTriggered());
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
    }
    CompareRates(state, plain, benched, "the bench's envelope page shown and a capture armed");
}
BENCHMARK(ReadingRateWithBenchEnvelopePage)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv);
}
