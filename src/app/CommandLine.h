#pragma once

#include "app/CalibrationRequest.h"
#include "app/CaptureRequest.h"
#include "app/MeterSelection.h"
#include "app/SimulatorSchedule.h"
#include "measure/MeasuringOptions.h"
#include "measure/Reading.h"
#include "meter/backends/BackendChoice.h"
#include "publish/MqttSettings.h"
#include "remote/ScpiAccess.h"
#include "sim/EnvelopeModel.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <climits>
#include <optional>

// How the program ends, for scripts.
namespace ExitCode {
constexpr int Done = 0;
// The window could not reach the library it was asked to use.
constexpr int NoLibrary = 1;
constexpr int BadCommandLine = 2;
constexpr int NoMeter = 3;
constexpr int MeterFailed = 4;
constexpr int LogFailed = 5;
} // namespace ExitCode

// What the command line asks for.
struct RunOptions {
    Backend backend = Backend::Automatic;
    // Meter modules on the simulated bus (--simulate=<n>); the program measures on the first.
    int simulatedModules = 1;
    bool verbose = false;
    bool bench = false;
    bool headless = false;
    // Keep the headless run's settings beyond the run.
    bool saveSettings = false;

    // The headless log: "-" is standard output; empty for none.
    QString logPath;
    // Add to the rows of an existing log file instead of refusing to touch it.
    bool appendLog = false;
    std::optional<qint64> durationMs;
    std::optional<qint64> count;
    std::optional<int> range;
    std::optional<CalibrationMode> calibration;
    std::optional<double> offsetDb;
    // The pass/fail limits for this run, in dBm; either one turns the limits on.
    std::optional<double> upperLimitDbm;
    std::optional<double> lowerLimitDbm;
    std::optional<MeasuringSpeed> speed;
    std::optional<int> averageCount;
    std::optional<std::chrono::microseconds> conversionTime;
    // The frequency measured at (stored, as the window's box stores it); the frequency
    // calibration file for this run; the simulated meter's input level.
    std::optional<double> frequencyHz;
    QString frequencyCalibration;
    std::optional<double> simLevelDbm;
    // The simulated input's step to another level, and its one-conversion spike.
    std::optional<SimulatedChange> simStep;
    std::optional<SimulatedChange> simSpike;
    // The simulated signal generator on the simulated meter's input, when asked for: its SCPI
    // port on 127.0.0.1, its fixed level error and the standard deviation of its random one.
    std::optional<quint16> simGeneratorPort;
    double simGeneratorErrorDb = 0.0;
    double simGeneratorNoiseDb = 0.0;
    // The loss stack for this run, and the return losses of source and sensor.
    QString lossesFile;
    std::optional<double> sourceReturnLossDb;
    std::optional<double> sensorReturnLossDb;

    // The SCPI server, when asked for.
    std::optional<quint16> servePort;
    QHostAddress listenAddress{QHostAddress::LocalHost};
    ScpiAccess access;

    // An automatic calibration, instead of measuring.
    std::optional<CalibrationRequest> calibrate;
    // A burst capture in fast mode, instead of a log; the simulated meter's envelope.
    std::optional<CaptureRequest> capture;
    std::optional<EnvelopeSetup> simEnvelope;

    // Publishing: interval summaries to an MQTT broker, /metrics for Prometheus.
    std::optional<MqttSettings> mqtt;
    std::optional<quint16> metricsPort;

    // Several meters in a headless run, and the simulated modules' own levels.
    MeterRunOptions meterRun;

    // The headless run measures on its own: for the log, or for what is published.
    bool MeasuresHeadless() const { return !logPath.isEmpty() || capture || mqtt || metricsPort; }
};

struct CommandLine {
    enum class Outcome { Run, Help, Version, Error };
    Outcome outcome = Outcome::Run;
    RunOptions options;
    // The help text, or why the command line was refused.
    QString text;
};

// The program's options, checked. `arguments` starts with the program's name.
CommandLine ParseCommandLine(const QStringList& arguments);
// True when the arguments ask for the headless front end, or only for the help or the version:
// nothing that needs a display. Looked at before the application object exists.
bool NeedsNoDisplay(int argc, char** argv);
// "10m", "90s", "2h", "1h30m" or plain seconds; empty for anything else, no time at all, or more
// than MaxDurationMs.
std::optional<qint64> ParseDurationMs(const QString& text);
// The longest run one timer can time: about 24 days.
constexpr qint64 MaxDurationMs = INT_MAX;
// The most meter modules --simulate=<n> puts on the simulated bus.
constexpr int MaxSimulatedModules = 8;
// Reads the running application's arguments, printing the help, the version or why they were
// refused. Empty, with `exitCode` set, when the program is to end at once.
std::optional<RunOptions> TakeCommandLine(int& exitCode);
