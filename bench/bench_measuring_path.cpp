// The measuring path: the program's own work per reading, the reading rate on the full-speed link
// model against its bound, how often the settings file and the level label are written, and the
// reading rate with the bench window, its chart and the log against the rate without them.
#include "BenchApp.h"
#include "meter/BatchPlan.h"
#include "ui/BenchWindow.h"
#include "ui/WindowMeters.h"

#include <QChartView>
#include <QDateTime>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace bench;

void HostOverheadPerPass(benchmark::State& state) {
    App app;
    app.sim.Trace().SetEnabled(false);
    app.sim.Rf().SetNoise(3.0, 42);
    app.state.StopRequested = false;
    for (auto _ : state) {
        app.form.Measuring().Pass();
    }
    state.counters["passes_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(HostOverheadPerPass)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One conversion cycle alone on the full-speed link model: two USB frames at the least.
void TakeReadingAtFullSpeed(benchmark::State& state) {
    App app;
    app.sim.Trace().SetEnabled(false);
    app.sim.UseHardwareTiming();
    for (auto _ : state) {
        app.form.Link().TakeReading();
    }
}
BENCHMARK(TakeReadingAtFullSpeed)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// One screen frame of the bench window, shown with its chart: the readout, statistics, log state
// and chart after twenty readings, drawn and painted. The readings themselves are not timed.
void BenchWindowFrame(benchmark::State& state) {
    App app;
    app.form.ShowBench();
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
    }
    ReadingFeed& feed = app.form.Measuring().Feed();
    Reading reading;
    reading.status = ReadingStatus::Ok;
    reading.range = 2;
    reading.timeUs = (QDateTime::currentMSecsSinceEpoch()) * 1000;
    std::mt19937 noise(42);
    std::normal_distribution<float> level(-20.0f, 0.3f);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 20; ++i) {
            reading.timeUs += 2000;
            reading.levelDbm = level(noise);
            feed.Publish(reading);
        }
        // The frame falls due.
        QThread::msleep(MainWindow::FrameIntervalMs + 2);
        state.ResumeTiming();
        // The frame, then the paints it asked for.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
    }
}
BENCHMARK(BenchWindowFrame)->Unit(benchmark::kMicrosecond)->Iterations(100);

// A two-second run behind Start on the full-speed link model.
void ReadingRateAtFullSpeed(benchmark::State& state) {
    App app;
    AtFullSpeed(app);
    for (auto _ : state) {
        const RunFigures run = RunBehindStart(app, 2000);
        // Each reading waits for two answers (ready poll, result), one USB frame each.
        const double bound = 1.0 / (2 * std::chrono::duration<double>(LinkModel::UsbFrame).count());
        state.counters["readings_per_second"] = run.readings / run.seconds;
        state.counters["bound_per_second"] = bound;
        state.counters["share_of_bound"] = run.readings / run.seconds / bound;
        state.counters["file_syncs_per_second"] = run.fileSyncs / run.seconds;
        state.counters["level_paints_per_second"] = run.levelPaints / run.seconds;
        state.counters["writes_per_reading"] = run.writes / run.readings;
    }
}
BENCHMARK(ReadingRateAtFullSpeed)->Unit(benchmark::kMillisecond)->Iterations(1);

// The reading rate with the bench window open, its chart shown and the CSV log on, against the
// rate without a bench, in one run: two programs side by side on two simulated meters, timed in
// short turns so that a change in the machine's load falls on both; the ratio is the median of
// the turns' ratios, which one disturbed turn cannot move.
void ReadingRateWithBench(benchmark::State& state) {
    constexpr int Turns = 12;
    constexpr int TurnMs = 500;
    App plain;
    AtFullSpeed(plain);
    App benched;
    AtFullSpeed(benched);
    benched.form.ShowBench();
    auto* bench = benched.form.findChild<BenchWindow*>();
    PaintCounter chartPaints;
    bench->findChild<QChartView*>(QStringLiteral("chartBenchLevel"))
        ->viewport()
        ->installEventFilter(&chartPaints);
    bench->Log().Start(benched.work.filePath(QStringLiteral("bench.csv")));
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
    }
    for (auto _ : state) {
        RunFigures without;
        RunFigures with;
        std::vector<double> ratios;
        const int chartPaintsBefore = chartPaints.paints;
        for (int turn = 0; turn < Turns; ++turn) {
            const RunFigures a = RunBehindStart(plain, TurnMs);
            const RunFigures b = RunBehindStart(benched, TurnMs);
            ratios.push_back((b.readings / b.seconds) / (a.readings / a.seconds));
            without.seconds += a.seconds;
            without.readings += a.readings;
            without.eventSeconds += a.eventSeconds;
            with.seconds += b.seconds;
            with.readings += b.readings;
            with.levelPaints += b.levelPaints;
            with.eventSeconds += b.eventSeconds;
        }
        std::sort(ratios.begin(), ratios.end());
        const double median = (ratios[Turns / 2 - 1] + ratios[Turns / 2]) / 2.0;
        const double rateWithout = without.readings / without.seconds;
        const double rateWith = with.readings / with.seconds;
        state.counters["readings_per_second_without_bench"] = rateWithout;
        state.counters["readings_per_second_with_bench"] = rateWith;
        state.counters["ratio_of_totals"] = rateWith / rateWithout;
        state.counters["ratio_median"] = median;
        // What the windows' own work allows, whatever else the machine runs: per reading, the
        // link's time is the same in both, the processor time between readings is not.
        const double eventShareWithout = without.eventSeconds / without.seconds;
        const double eventShareWith = with.eventSeconds / with.seconds;
        const double ownWorkRatio = (1.0 - eventShareWith) / (1.0 - eventShareWithout);
        state.counters["event_share_without_bench"] = eventShareWithout;
        state.counters["event_share_with_bench"] = eventShareWith;
        state.counters["ratio_from_own_work"] = ownWorkRatio;
        state.counters["chart_paints_per_second"] =
            (chartPaints.paints - chartPaintsBefore) / with.seconds;
        state.counters["level_paints_per_second"] = with.levelPaints / with.seconds;
        state.counters["log_rows"] = static_cast<double>(bench->Log().Rows());
        std::printf("Reading rate with the bench window, chart and log: %.1f/s against %.1f/s "
                    "without; median of %d turns %.1f %% (lowest %.1f %%, highest %.1f %%); "
                    "processor time between readings %.2f %% against %.2f %%, which allows %.1f %% "
                    "(at least 95 %% wanted)\n",
                    rateWith, rateWithout, Turns, 100.0 * median, 100.0 * ratios.front(),
                    100.0 * ratios.back(), 100.0 * eventShareWith, 100.0 * eventShareWithout,
                    100.0 * ownWorkRatio);
    }
    bench->Log().Stop();
}
BENCHMARK(ReadingRateWithBench)->Unit(benchmark::kMillisecond)->Iterations(1);

// The window's meter with a second one measured beside it for the bench's line and second trace,
// against a window with one meter, in alternating turns as above: the rate of each meter, and the
// window's meter's rate against one meter alone. Each pass runs both meters' cycles side by side.
void ReadingRateWithSecondMeter(benchmark::State& state) {
    constexpr int Turns = 12;
    constexpr int TurnMs = 500;
    App alone;
    AtFullSpeed(alone);
    std::unique_ptr<WindowMeters> meters;
    App two([&meters](App& app) {
        app.sim.SetModules(2);
        AtFullSpeed(app);
        app.state.AppName = SharedState::ProgramName();
        meters = std::make_unique<WindowMeters>(app.sim, app.prompts, app.clock, app.store,
                                                app.windowStore);
        meters->Prepare(app.form);
    });
    QStringList problems;
    if (!meters->Attach(problems)) {
        state.SkipWithError("the second meter did not open");
        meters.reset();
        return;
    }
    two.form.ShowBench();
    int besideReadings = 0;
    QObject::connect(&meters->Companion(1)->Feed(), &ReadingFeed::readingTaken,
                     [&besideReadings](const Reading& reading) {
                         besideReadings += reading.status == ReadingStatus::Ok ? 1 : 0;
                     });
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
    }
    for (auto _ : state) {
        RunFigures one;
        RunFigures both;
        std::vector<double> ratios;
        besideReadings = 0;
        for (int turn = 0; turn < Turns; ++turn) {
            const RunFigures a = RunBehindStart(alone, TurnMs);
            const RunFigures b = RunBehindStart(two, TurnMs);
            ratios.push_back((b.readings / b.seconds) / (a.readings / a.seconds));
            one.seconds += a.seconds;
            one.readings += a.readings;
            both.seconds += b.seconds;
            both.readings += b.readings;
        }
        std::sort(ratios.begin(), ratios.end());
        const double median = (ratios[Turns / 2 - 1] + ratios[Turns / 2]) / 2.0;
        const double rateAlone = one.readings / one.seconds;
        const double rateWindow = both.readings / both.seconds;
        const double rateBeside = besideReadings / both.seconds;
        state.counters["readings_per_second_alone"] = rateAlone;
        state.counters["readings_per_second_window_meter"] = rateWindow;
        state.counters["readings_per_second_second_meter"] = rateBeside;
        state.counters["ratio_median"] = median;
        std::printf("Window with a second meter beside it (bench, line and second trace): %.1f "
                    "readings/s of the window's meter and %.1f/s of the second, against %.1f/s "
                    "for one meter alone; median of %d turns %.1f %% (lowest %.1f %%, highest "
                    "%.1f %%; at least 90 %% wanted)\n",
                    rateWindow, rateBeside, rateAlone, Turns, 100.0 * median,
                    100.0 * ratios.front(), 100.0 * ratios.back());
    }
    // Before the window and the simulated modules it measures beside.
    meters.reset();
}
BENCHMARK(ReadingRateWithSecondMeter)->Unit(benchmark::kMillisecond)->Iterations(1);

// The bench window shown with its chart and a CSV log running, as a user watching a signal has it.
BenchWindow* OpenBenchWithLog(App& app) {
    app.form.ShowBench();
    auto* bench = app.form.findChild<BenchWindow*>();
    bench->Log().Start(app.work.filePath(QStringLiteral("bench.csv")));
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
    }
    return bench;
}

// The engine's own bound on fast mode's reading rate: one cycle's engine time on the timing
// model, the engine never waiting for the host.
double EngineBoundPerSecond(const BatchPlan& plan) {
    return 1.0 / std::chrono::duration<double>(plan.CycleEngineTime()).count();
}

// Fast mode behind Start on the timed full-speed link model, with and without the bench, chart
// and log, against the engine's own bound.
void ReadingRateFastMode(benchmark::State& state) {
    App plain;
    AtFullSpeed(plain);
    plain.form.Measuring().Options().SetSpeed(MeasuringSpeed::Fast);
    App benched;
    AtFullSpeed(benched);
    benched.form.Measuring().Options().SetSpeed(MeasuringSpeed::Fast);
    BenchWindow* bench = OpenBenchWithLog(benched);
    const BatchPlan plan = PlanBatch(plain.form.Measuring().Options().ConversionTime());
    const double bound = EngineBoundPerSecond(plan);
    for (auto _ : state) {
        const RunFigures without = RunBehindStart(plain, 3000);
        const RunFigures with = RunBehindStart(benched, 3000);
        const double rateWithout = without.readings / without.seconds;
        const double rateWith = with.readings / with.seconds;
        state.counters["readings_per_second"] = rateWithout;
        state.counters["readings_per_second_with_bench"] = rateWith;
        state.counters["bound_per_second"] = bound;
        state.counters["share_of_bound"] = rateWithout / bound;
        state.counters["misses"] = without.misses + with.misses;
        state.counters["log_rows"] = static_cast<double>(bench->Log().Rows());
        std::printf(
            "Fast mode: %d cycles a batch, %d pin reads each (conversion time %lld us); "
            "%.0f readings/s (%.1f %% of the engine's bound %.0f/s), %.0f/s with the "
            "bench, chart and log; %.0f misses\n",
            plan.cycles, plan.pinReads,
            static_cast<long long>(plain.form.Measuring().Options().ConversionTime().count()),
            rateWithout, 100.0 * rateWithout / bound, bound, rateWith,
            without.misses + with.misses);
    }
    bench->Log().Stop();
}
BENCHMARK(ReadingRateFastMode)->Unit(benchmark::kMillisecond)->Iterations(1);

// Fast mode with one batch in flight (each answer read before the next batch is written) and with
// two, at the conversion time given, side by side on two simulated meters on the timed full-speed
// link model: timed in short alternating turns so that a change in the machine's load falls on
// both; against the engine's own bound, and against what the model allows one batch in flight:
// its write reaching the chip, the engine's time for the batch, the frame that brings the answer.
void FastModeBatchesInFlight(benchmark::State& state) {
    constexpr int Turns = 6;
    constexpr int TurnMs = 500;
    const std::chrono::microseconds conversion(state.range(0));
    const auto fastApp = [conversion](App& app, int inFlight) {
        AtFullSpeed(app);
        MeasuringOptions& options = app.form.Measuring().Options();
        options.SetSpeed(MeasuringSpeed::Fast);
        options.SetConversionTime(conversion);
        options.SetBatchesInFlight(inFlight);
    };
    App one;
    fastApp(one, 1);
    App two;
    fastApp(two, 2);
    const BatchPlan plan = PlanBatch(conversion);
    const double bound = EngineBoundPerSecond(plan);
    const auto round = LinkModel::UsbOutTransaction + LinkModel::UsbOutByte + plan.EngineTime() +
                       LinkModel::UsbFrame;
    const double oneModel = plan.cycles / std::chrono::duration<double>(round).count();
    for (auto _ : state) {
        RunFigures single;
        RunFigures overlapped;
        qint64 processorNs = 0;
        for (int turn = 0; turn < Turns; ++turn) {
            const RunFigures a = RunBehindStart(one, TurnMs);
            const qint64 start = ThreadCpuNanoseconds();
            const RunFigures b = RunBehindStart(two, TurnMs);
            processorNs += ThreadCpuNanoseconds() - start;
            single.seconds += a.seconds;
            single.readings += a.readings;
            overlapped.seconds += b.seconds;
            overlapped.readings += b.readings;
            overlapped.misses += b.misses;
        }
        const double rateOne = single.readings / single.seconds;
        const double rateTwo = overlapped.readings / overlapped.seconds;
        state.counters["one_in_flight_per_second"] = rateOne;
        state.counters["two_in_flight_per_second"] = rateTwo;
        state.counters["engine_bound_per_second"] = bound;
        state.counters["two_in_flight_share_of_bound"] = rateTwo / bound;
        state.counters["one_in_flight_share_of_bound"] = rateOne / bound;
        state.counters["misses"] = overlapped.misses;
        // The loop never sleeps: the share of its time the machine gave it to run.
        const double processorShare = static_cast<double>(processorNs) / 1e9 / overlapped.seconds;
        state.counters["two_in_flight_processor_share"] = processorShare;
        std::printf("Fast mode, conversion time %lld us, %d cycles a batch: two batches in flight "
                    "%.0f readings/s, %.1f %% of the engine's bound %.0f/s (at least 95 %% "
                    "wanted); one in flight %.0f/s, %.1f %% (the model allows one in flight "
                    "%.0f/s); %.0f misses; the machine ran the loop %.1f %% of the time\n",
                    static_cast<long long>(conversion.count()), plan.cycles, rateTwo,
                    100.0 * rateTwo / bound, bound, rateOne, 100.0 * rateOne / bound, oneModel,
                    overlapped.misses, 100.0 * processorShare);
    }
}
BENCHMARK(FastModeBatchesInFlight)->Arg(10)->Arg(12)->Unit(benchmark::kMillisecond)->Iterations(1);

// The program's own work per reading in fast mode (decoding, conversion, averaging, statistics,
// chart and log feed): processor time of whole passes on the instant link, less the time the
// link and the simulated meter take for the same batches alone.
void FastHostWorkPerReading(benchmark::State& state) {
    App app;
    app.sim.Trace().SetEnabled(false);
    app.sim.Adc().SetConversionTime(SerialAdc::TypicalConversionTime);
    app.sim.Rf().SetNoise(3.0, 42);
    BenchWindow* bench = OpenBenchWithLog(app);
    Acquisition& acquisition = app.form.Measuring();
    acquisition.Options().SetSpeed(MeasuringSpeed::Fast);
    acquisition.Options().SetAverageCount(64);
    const BatchPlan plan = PlanBatch(acquisition.Options().ConversionTime());
    std::vector<uint16_t> counts(static_cast<std::size_t>(plan.cycles));
    constexpr int Batches = 2000;
    for (auto _ : state) {
        app.state.StopRequested = false;
        int conversions = app.sim.Adc().Conversions();
        qint64 start = ThreadCpuNanoseconds();
        for (int i = 0; i < Batches; ++i) {
            app.form.Link().TakeBatch(plan, counts, acquisition.Options().BatchesInFlight());
        }
        app.form.Link().DrainBatches();
        const double linkNs = static_cast<double>(ThreadCpuNanoseconds() - start);
        const double linkReadings = app.sim.Adc().Conversions() - conversions;
        conversions = app.sim.Adc().Conversions();
        start = ThreadCpuNanoseconds();
        for (int i = 0; i < Batches; ++i) {
            acquisition.FastPass();
        }
        const double passNs = static_cast<double>(ThreadCpuNanoseconds() - start);
        const double passReadings = app.sim.Adc().Conversions() - conversions;
        const double own = passNs / passReadings - linkNs / linkReadings;
        state.counters["pass_ns_per_reading"] = passNs / passReadings;
        state.counters["link_ns_per_reading"] = linkNs / linkReadings;
        state.counters["own_ns_per_reading"] = own;
        std::printf("Fast mode, processor time per reading: %.0f ns a whole pass, %.0f ns the "
                    "link and simulated meter alone, %.0f ns the program's own work (2000 ns "
                    "allowed)\n",
                    passNs / passReadings, linkNs / linkReadings, own);
    }
    bench->Log().Stop();
}
BENCHMARK(FastHostWorkPerReading)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv);
}
