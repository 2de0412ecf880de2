#pragma once

#include "app/CommandLine.h"
#include "app/ConsoleOutput.h"
#include "app/ConsoleView.h"
#include "app/HeadlessCalibration.h"
#include "app/HeadlessCapture.h"
#include "app/HeadlessMeters.h"
#include "app/LogProgress.h"
#include "app/Publishing.h"
#include "app/RemoteControl.h"
#include "app/SignalStop.h"
#include "app/SimulatedGeneratorEndpoint.h"
#include "app/SimulatorSchedule.h"
#include "app/StderrPrompts.h"
#include "logbook/LogWriter.h"
#include "measure/Acquisition.h"
#include "measure/LevelPresentation.h"
#include "meter/MeterLink.h"
#include "ports/Clock.h"
#include "ports/QtEventPump.h"
#include "sim/SimulatedD2xx.h"
#include "state/SettingsStore.h"
#include "state/SharedState.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

// A run without a window, for scripts and machines with no screen: the meter and its calibration
// as the window would load them, then a CSV log of every reading, the SCPI server, publishing to
// an MQTT broker and for Prometheus, the simulated signal generator, or any of them together.
// Every message goes to standard error; the exit code says how the run ended (ExitCode).
class HeadlessRun : public QObject {
    Q_OBJECT
public:
    // `simulator`: the simulated meter behind `library`, when that is what runs.
    HeadlessRun(const RunOptions& options, D2xx& library, SimulatedD2xx* simulator = nullptr);
    ~HeadlessRun() override;

    // Runs inside the application's event loop and gives the exit code.
    int Exec();

private:
    // Why the log's loop ended, when this run ended it.
    enum class Ending { None, Complete, Signal, LogFailed };

    bool Prepare(int& exitCode);
    // The part of Prepare for a run of several meters.
    bool PrepareMeters(int& exitCode);
    // The loop of the log: the single meter's, or that of several.
    void StartMeasuring();
    // The command line's measuring settings, for this run or (--save-settings) kept; false when
    // the frequency calibration it names does not load.
    bool ApplyOptions();
    // The frequency and the frequency calibration as the command line and the settings say;
    // false when the file the command line names does not load.
    bool PrepareFrequency();
    // The calibration in use, for the start-up message.
    QString CalibrationDescription();
    // Starts the log's writer and waits for its file to open; false when it does not, or when a
    // signal stops the run first.
    bool OpenLog();
    void RunLog();
    // Measures until a signal or a meter failure, for what is published.
    void RunPublishing();
    // The automatic calibration, then the end of the run.
    void RunCalibration();
    // Measures until the capture is complete, a signal or a meter failure; then writes it.
    void RunCapture();
    // The loop starts: publishing listens, the simulated input's schedule begins.
    void BeginMeasuring();
    void OnReading(const Reading& reading);
    void EndLoop(Ending ending);
    void OnSignal(int signalNumber);
    int FinishLog();
    // Closes the log and waits for its last rows, until the run has to end; true when the
    // writer has ended.
    bool CloseLog();
    void ShowProgress();
    void Shutdown();

    const RunOptions& options_;
    D2xx& library_;
    SimulatedD2xx* simulator_;
    ConsoleOutput output_;
    SharedState state_;
    SettingsStore store_;
    ConsoleView view_;
    StderrPrompts prompts_;
    QtEventPump pump_;
    SteadyClock clock_;
    MeterLink link_;
    Acquisition acquisition_;
    LevelPresentation presentation_;
    std::unique_ptr<RemoteControl> remote_;
    std::unique_ptr<Publishing> publishing_;
    std::unique_ptr<SimulatorSchedule> schedule_;
    std::unique_ptr<SimulatedGeneratorEndpoint> generator_;
    std::unique_ptr<LogWriter> log_;
    std::unique_ptr<HeadlessCalibration> calibration_;
    std::unique_ptr<HeadlessCapture> capture_;
    // A run of several meters (--meter) measures with these instead of the single meter's link.
    std::unique_ptr<HeadlessMeters> meters_;
    // Readings handed to the log, those it dropped included.
    qint64 logged_ = 0;
    // The log's failure has been said.
    bool logFailureShown_ = false;
    LogProgress progress_;
    QElapsedTimer elapsed_;
    QTimer progressTimer_;
    QTimer durationTimer_;
    SignalStop signals_;
    Ending ending_ = Ending::None;
    bool stopping_ = false;
    // After a signal, the log's last rows may take until then; the run ends within a second.
    QDeadlineTimer signalDeadline_;
};

// Creates the application object (no display needed) and runs headless, or gives the help or
// the version.
int RunHeadless(int& argc, char** argv);
