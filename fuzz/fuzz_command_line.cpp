// The program's arguments, one per line of the input, and duration texts.

#include "FuzzCheck.h"
#include "app/CommandLine.h"
#include "measure/LevelPresentation.h"
#include "sim/SimulatedGenerator.h"
#include "state/SharedState.h"

#include <QCoreApplication>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void CheckDuration(const QString& text) {
    if (const std::optional<qint64> ms = ParseDurationMs(text)) {
        FUZZ_CHECK(*ms >= 1 && *ms <= MaxDurationMs);
    }
}

// What a run is given is what the help promises.
void CheckRun(const RunOptions& run) {
    FUZZ_CHECK(!(run.headless && run.bench));
    if (run.headless) {
        FUZZ_CHECK(run.MeasuresHeadless() || run.servePort.has_value() ||
                   run.simGeneratorPort.has_value() || run.calibrate.has_value());
    } else {
        FUZZ_CHECK(run.logPath.isEmpty() && !run.durationMs && !run.count && !run.range &&
                   !run.calibration && !run.offsetDb);
    }
    FUZZ_CHECK(!(run.durationMs && run.count));
    if (run.durationMs || run.count) {
        FUZZ_CHECK(!run.logPath.isEmpty());
    }
    if (run.durationMs) {
        FUZZ_CHECK(*run.durationMs >= 1 && *run.durationMs <= MaxDurationMs);
    }
    if (run.count) {
        FUZZ_CHECK(*run.count > 0);
    }
    if (run.range) {
        FUZZ_CHECK(*run.range >= 1 && *run.range <= SharedState::RangeCount);
    }
    if (run.offsetDb) {
        FUZZ_CHECK(std::isfinite(*run.offsetDb) &&
                   std::fabs(*run.offsetDb) <= LevelPresentation::MaxOffsetDb);
    }
    if (!run.servePort) {
        FUZZ_CHECK(run.listenAddress == QHostAddress(QHostAddress::LocalHost));
        FUZZ_CHECK(!run.access.token);
    }
    // Beyond loopback the networks whose clients are let in are always named.
    if (!run.listenAddress.isLoopback()) {
        FUZZ_CHECK(!run.access.allowed.IsEmpty());
    }
    // The simulated generator drives the simulated meter's input, alone.
    // A calibration holds the meter alone, by a plan that reads, into a file it may write.
    if (run.calibrate) {
        FUZZ_CHECK(run.headless && run.logPath.isEmpty() && !run.servePort && !run.mqtt &&
                   !run.metricsPort);
        FUZZ_CHECK(!run.calibrate->plan.levelsDbm.empty() && !run.calibrate->outPath.isEmpty());
        FUZZ_CHECK(run.calibrate->plan.levelsDbm.back() <= run.calibrate->plan.maxLevelDbm);
        FUZZ_CHECK(!run.calibrate->generatorResource.isEmpty());
    }
    if (run.simGeneratorPort) {
        FUZZ_CHECK(run.backend == Backend::Simulated);
        FUZZ_CHECK(!run.simLevelDbm && !run.simStep);
    } else {
        FUZZ_CHECK(run.simGeneratorErrorDb == 0.0 && run.simGeneratorNoiseDb == 0.0);
    }
    FUZZ_CHECK(std::fabs(run.simGeneratorErrorDb) <= SimulatedGenerator::MaxLevelErrorDb);
    FUZZ_CHECK(run.simGeneratorNoiseDb >= 0.0 &&
               run.simGeneratorNoiseDb <= SimulatedGenerator::MaxNoiseDb);
    FUZZ_CHECK(run.access.idleTimeout.count() >= 1 &&
               run.access.idleTimeout.count() <= MaxDurationMs);
    // Modules are only ever asked of the simulated meter.
    FUZZ_CHECK(run.simulatedModules >= 1 && run.simulatedModules <= MaxSimulatedModules);
    if (run.simulatedModules > 1) {
        FUZZ_CHECK(run.backend == Backend::Simulated);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The help and version texts name the application.
    static QCoreApplication app(*argc, *argv);
    QCoreApplication::setApplicationName(QStringLiteral("wattline"));
    QCoreApplication::setApplicationVersion(QStringLiteral(WATTLINE_VERSION));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringList arguments{QStringLiteral("wattline")};
    std::vector<QByteArray> rawArguments{"wattline"};
    for (const QByteArray& line : bytes.split('\n')) {
        arguments << QString::fromUtf8(line);
        rawArguments.push_back(line);
        CheckDuration(arguments.last());
    }

    const CommandLine parsed = ParseCommandLine(arguments);
    switch (parsed.outcome) {
    case CommandLine::Outcome::Run:
        CheckRun(parsed.options);
        break;
    case CommandLine::Outcome::Help:
    case CommandLine::Outcome::Error:
        FUZZ_CHECK(!parsed.text.isEmpty());
        break;
    case CommandLine::Outcome::Version:
        break;
    }

    // Looked at before the application exists, as main() hands them over.
    std::vector<char*> argv;
    for (QByteArray& argument : rawArguments) {
        argv.push_back(argument.data());
    }
    const bool noDisplay = NeedsNoDisplay(static_cast<int>(argv.size()), argv.data());
    // The window is made for a window run only; the headless run, the help and the version go
    // without a display.
    if (parsed.outcome == CommandLine::Outcome::Run) {
        FUZZ_CHECK(noDisplay == parsed.options.headless);
    } else if (parsed.outcome != CommandLine::Outcome::Error) {
        FUZZ_CHECK(noDisplay);
    }
    return 0;
}
