// The measuring path: the program's own work per reading, the reading rate on the full-speed link
// model against its bound, and how often the settings file and the level label are written.
#include "ports/QtEventPump.h"
#include "sim/SimulatedD2xx.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

// Counts the paints of one widget.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    int paints = 0;
};

// Start-up messages (the first start creates Default.cal) answered at once.
class SilentPrompts : public Prompts {
public:
    PromptAnswer ShowMessage(const QString&, PromptButtons, PromptIcon) override {
        return PromptAnswer::Ok;
    }
    std::optional<QString> AskOpenFile(const FileDialogRequest&) override { return {}; }
    std::optional<QString> AskSaveFile(const FileDialogRequest&) override { return {}; }
};

// The application's own stack: main window shown offscreen, the simulated meter, a fresh
// settings folder and working folder.
struct App {
    App() {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
        previousDir = QDir::currentPath();
        QDir::setCurrent(work.path());
        form.Load();
        form.show();
        form.findChild<QLabel*>(QStringLiteral("lblDBM"))->installEventFilter(&paints);
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
        }
    }
    ~App() { QDir::setCurrent(previousDir); }

    QTemporaryDir config;
    QTemporaryDir work;
    QString previousDir;
    SharedState state;
    SettingsStore store{state.AppName};
    SimulatedD2xx sim;
    SilentPrompts prompts;
    QtEventPump pump;
    SteadyClock clock;
    MainWindow form{state, store, sim, prompts, pump, clock};
    PaintCounter paints;
};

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
    app.sim.Link().SetSpeed(LinkModel::Speed::FullSpeed);
    for (auto _ : state) {
        app.form.Link().TakeReading();
    }
}
BENCHMARK(TakeReadingAtFullSpeed)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// A two-second run behind Start on the full-speed link model.
void ReadingRateAtFullSpeed(benchmark::State& state) {
    App app;
    app.sim.Trace().SetEnabled(false);
    app.sim.Link().SetSpeed(LinkModel::Speed::FullSpeed);
    // A noisy input changes the level text on every reading, as a real signal does.
    app.sim.Rf().SetNoise(3.0, 42);
    auto* stop = app.form.findChild<QPushButton*>(QStringLiteral("cmdStop"));
    for (auto _ : state) {
        const int syncsBefore = app.store.FileSyncCount();
        const int paintsBefore = app.paints.paints;
        const uint64_t writesBefore = app.sim.Faults().Calls(SimFunction::Write);
        const int conversionsBefore = app.sim.Adc().Conversions();
        long readings = 0;
        QElapsedTimer elapsed;
        QTimer::singleShot(2000, stop, &QPushButton::click);
        elapsed.start();
        QMetaObject::invokeMethod(app.form.findChild<QPushButton*>(QStringLiteral("cmdContinuous")),
                                  "click");
        // The click runs the whole loop inside this pass of events.
        while (elapsed.elapsed() < 2000 || !app.state.StopRequested) {
            QApplication::processEvents();
        }
        const double seconds = elapsed.nsecsElapsed() / 1e9;
        readings = static_cast<long>(app.sim.Adc().Conversions() - conversionsBefore);
        // Each reading waits for two answers (ready poll, result), one USB frame each.
        const double bound = 1.0 / (2 * std::chrono::duration<double>(LinkModel::UsbFrame).count());
        state.counters["readings_per_second"] = readings / seconds;
        state.counters["bound_per_second"] = bound;
        state.counters["share_of_bound"] = readings / seconds / bound;
        state.counters["file_syncs_per_second"] =
            (app.store.FileSyncCount() - syncsBefore) / seconds;
        state.counters["level_paints_per_second"] = (app.paints.paints - paintsBefore) / seconds;
        state.counters["writes_per_reading"] =
            static_cast<double>(app.sim.Faults().Calls(SimFunction::Write) - writesBefore) /
            static_cast<double>(readings);
    }
}
BENCHMARK(ReadingRateAtFullSpeed)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
