#pragma once

// The program as the benchmarks run it: the main window on the simulated meter with fresh
// settings, and a timed run behind Start.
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

#include <ctime>
#include <functional>

namespace bench {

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

// The calling thread's processor time: what a pass of events costs, whatever else the machine
// runs at the time.
inline qint64 ThreadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Runs pending events as the program does, and adds up the processor time they take: between
// two readings is where the windows do their work.
class TimedPump : public EventPump {
public:
    void RunPendingEvents() override {
        const qint64 start = ThreadCpuNanoseconds();
        pump_.RunPendingEvents();
        nanoseconds += ThreadCpuNanoseconds() - start;
    }
    qint64 nanoseconds = 0;

private:
    QtEventPump pump_;
};

// The application's own stack: main window shown offscreen, the simulated meter, fresh settings,
// data and working folders. `beforeLoad` shapes it before the window loads.
struct App {
    explicit App(const std::function<void(App&)>& beforeLoad = {}) {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
        // Where the first start creates Default.cal.
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        previousDir = QDir::currentPath();
        QDir::setCurrent(work.path());
        if (beforeLoad) {
            beforeLoad(*this);
        }
        form.Load();
        form.show();
        form.findChild<QLabel*>(QStringLiteral("lblDBM"))->installEventFilter(&paints);
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
        }
    }
    ~App() { QDir::setCurrent(previousDir); }

    QTemporaryDir config;
    QTemporaryDir data;
    QTemporaryDir work;
    QString previousDir;
    SharedState state;
    SettingsStore store{state.AppName};
    // The window's view of the settings, as the program gives it.
    SettingsStore windowStore{store, QString(), false};
    SimulatedD2xx sim;
    SilentPrompts prompts;
    TimedPump pump;
    SteadyClock clock;
    MainWindow form{state, windowStore, sim, prompts, pump, clock};
    PaintCounter paints;
};

// What one timed run behind Start did.
struct RunFigures {
    double seconds = 0.0;
    // Readings published with a measured count.
    double readings = 0.0;
    double misses = 0.0;
    int fileSyncs = 0;
    int levelPaints = 0;
    double writes = 0.0;
    // Processor time spent in pending events, between two readings.
    double eventSeconds = 0.0;
};

// Starts the loop with the Start button and stops it with Stop after `milliseconds`.
inline RunFigures RunBehindStart(App& app, int milliseconds) {
    auto* stop = app.form.findChild<QPushButton*>(QStringLiteral("cmdStop"));
    const int syncsBefore = app.store.FileSyncCount();
    const int paintsBefore = app.paints.paints;
    const uint64_t writesBefore = app.sim.Faults().Calls(SimFunction::Write);
    const qint64 eventsBefore = app.pump.nanoseconds;
    int measured = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&app.form.Measuring().Feed(), &ReadingFeed::readingTaken,
                         [&measured](const Reading& reading) {
                             measured += reading.status == ReadingStatus::Ok ? 1 : 0;
                         });
    QElapsedTimer elapsed;
    QTimer::singleShot(milliseconds, stop, &QPushButton::click);
    elapsed.start();
    QMetaObject::invokeMethod(app.form.findChild<QPushButton*>(QStringLiteral("cmdContinuous")),
                              "click");
    // The click runs the whole loop inside this pass of events.
    while (elapsed.elapsed() < milliseconds || !app.state.StopRequested) {
        QApplication::processEvents();
    }
    RunFigures figures;
    figures.seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
    QObject::disconnect(counting);
    figures.readings = measured;
    figures.misses = static_cast<double>(app.form.Measuring().Misses());
    figures.fileSyncs = app.store.FileSyncCount() - syncsBefore;
    figures.levelPaints = app.paints.paints - paintsBefore;
    figures.writes = static_cast<double>(app.sim.Faults().Calls(SimFunction::Write) - writesBefore);
    figures.eventSeconds = static_cast<double>(app.pump.nanoseconds - eventsBefore) / 1e9;
    return figures;
}

// The simulated meter as `wattline --simulate` runs it, on a noisy input that changes the level
// on every reading, as a real signal does.
inline void AtFullSpeed(App& app) {
    app.sim.Trace().SetEnabled(false);
    app.sim.UseHardwareTiming();
    app.sim.Rf().SetNoise(3.0, 42);
}

} // namespace bench

// The main of a benchmark of the windows: Qt's widgets offscreen, then every benchmark asked for.
inline int RunWindowBenchmarks(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
