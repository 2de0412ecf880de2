#include "app/HeadlessRun.h"

#include "app/MeterLibrary.h"
#include "calibration/RangePress.h"
#include "calibration/StartupLoading.h"
#include "ports/LogCategories.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {

// A few redraws a second on a terminal; a plain line now and then in a log file.
constexpr int TerminalProgressMs = 250;
constexpr int PlainProgressMs = 10'000;

} // namespace

HeadlessRun::HeadlessRun(const RunOptions& options, D2xx& library)
    : options_(options), output_(options.logPath == QStringLiteral("-")), store_(state_.AppName),
      view_(output_), prompts_(output_), link_(state_, library, view_, prompts_, clock_),
      acquisition_(state_, link_, view_, store_, pump_), presentation_(store_),
      progress_(options.durationMs, options.count) {
    output_.InstallMessageHandler();
    // A reader that goes away (wattline --log - | head) fails the log, rather than killing the
    // run with the module open.
    std::signal(SIGPIPE, SIG_IGN);
    store_.SetFailureHandler([this](const QString& path) {
        output_.Message(QStringLiteral("the settings could not be saved to ") + path);
    });
    connect(&signals_, &SignalStop::stopRequested, this, &HeadlessRun::OnSignal);
    connect(&log_, &CsvLog::failed, this, [this](const QString& message) {
        output_.Message(message);
        EndLoop(Ending::LogFailed);
    });
    connect(&acquisition_.Feed(), &ReadingFeed::readingTaken, this, &HeadlessRun::OnReading);
    progressTimer_.setInterval(output_.ProgressOnTerminal() ? TerminalProgressMs : PlainProgressMs);
    connect(&progressTimer_, &QTimer::timeout, this, &HeadlessRun::ShowProgress);
    durationTimer_.setSingleShot(true);
    connect(&durationTimer_, &QTimer::timeout, this, [this] { EndLoop(Ending::Complete); });
}

int HeadlessRun::Exec() {
    int exitCode = ExitCode::Done;
    if (Prepare(exitCode)) {
        if (!options_.logPath.isEmpty()) {
            QTimer::singleShot(0, this, &HeadlessRun::RunLog);
        }
        exitCode = QCoreApplication::exec();
    }
    Shutdown();
    return exitCode;
}

bool HeadlessRun::Prepare(int& exitCode) {
    if (!signals_.Installed()) {
        output_.Message(QStringLiteral("warning: Ctrl-C and SIGTERM cannot be caught; they will "
                                       "end the run without finishing the log"));
    }
    LoadSettings(state_, store_, view_, prompts_);
    presentation_.LoadOffsets();
    MeasuringOptions& measuring = acquisition_.Options();
    measuring.Load();
    if (options_.speed) {
        measuring.SetSpeed(*options_.speed);
    }
    if (options_.averageCount) {
        measuring.SetAverageCount(*options_.averageCount);
    }
    if (options_.conversionTime) {
        measuring.SetConversionTime(*options_.conversionTime);
    }
    if (options_.calibration) {
        view_.SetFullCalibrationState(*options_.calibration == CalibrationMode::Table ? 1 : 0);
    }
    if (options_.range) {
        PressRange(*options_.range, state_, store_, view_, prompts_);
    }
    if (options_.offsetDb) {
        presentation_.SetOffsetDb(state_.SelectedRange, *options_.offsetDb);
    }
    link_.OpenDevice();
    if (!state_.DeviceOpen) {
        output_.Message(QStringLiteral("no meter: ") + view_.Status());
        exitCode = ExitCode::NoMeter;
        return false;
    }
    if (options_.servePort) {
        remote_ = std::make_unique<RemoteControl>(
            FrontEndParts{state_, store_, view_, prompts_, presentation_, acquisition_});
        QString error;
        if (!remote_->Listen(options_, error)) {
            output_.Message(error);
            exitCode = ExitCode::NoMeter;
            return false;
        }
    }
    if (!options_.logPath.isEmpty()) {
        QString error;
        if (!log_.Open(options_.logPath, error)) {
            output_.Message(error);
            exitCode = ExitCode::LogFailed;
            return false;
        }
    }
    output_.Message(
        QStringLiteral("range %1, %2 calibration, offset %3 dB, %4 speed, average of %5")
            .arg(state_.SelectedRange)
            .arg(view_.FullCalibrationState() == 1 ? QStringLiteral("table")
                                                   : QStringLiteral("quick"))
            .arg(presentation_.OffsetDb(state_.SelectedRange), 0, 'f', 2)
            .arg(measuring.Speed() == MeasuringSpeed::Fast ? QStringLiteral("fast")
                                                           : QStringLiteral("normal"))
            .arg(measuring.AverageCount()));
    return true;
}

void HeadlessRun::RunLog() {
    if (stopping_) {
        QCoreApplication::exit(FinishLog());
        return;
    }
    // The log decides when the loop ends; remote clients take their readings from it.
    if (remote_) {
        remote_->Measuring().SetHeld(true);
    }
    elapsed_.start();
    progressTimer_.start();
    if (options_.durationMs) {
        durationTimer_.start(static_cast<int>(*options_.durationMs));
    }
    acquisition_.Start();
    QCoreApplication::exit(FinishLog());
}

void HeadlessRun::OnReading(const Reading& reading) {
    // A failed pass repeats the count before; it ends the run and is not a reading to keep.
    // A fast batch goes on publishing after the count is reached; the log keeps only the count.
    if (!log_.IsOpen() || reading.status != ReadingStatus::Ok ||
        (options_.count && log_.Rows() >= *options_.count)) {
        return;
    }
    const double offset = presentation_.OffsetDb(reading.range);
    log_.Append(reading, offset);
    // The progress line shows the averaged level.
    const std::optional<double> level =
        reading.averageDbm ? reading.averageDbm
        : reading.levelDbm ? std::optional<double>(static_cast<double>(*reading.levelDbm))
                           : std::nullopt;
    progress_.AddReading(
        level ? std::optional<double>(presentation_.WithOffset(*level, reading.range))
              : std::nullopt);
    if (options_.count && log_.Rows() >= *options_.count) {
        EndLoop(Ending::Complete);
    }
}

void HeadlessRun::EndLoop(Ending ending) {
    if (ending_ == Ending::None) {
        ending_ = ending;
    }
    acquisition_.Stop();
}

void HeadlessRun::OnSignal(int signalNumber) {
    output_.Message(
        QStringLiteral("stopping on %1")
            .arg(signalNumber == SIGINT ? QStringLiteral("Ctrl-C") : QStringLiteral("SIGTERM")));
    stopping_ = true;
    if (!options_.logPath.isEmpty()) {
        EndLoop(Ending::Signal);
        return;
    }
    if (remote_) {
        remote_->Measuring().Abort();
    }
    QCoreApplication::exit(ExitCode::Done);
}

int HeadlessRun::FinishLog() {
    progressTimer_.stop();
    durationTimer_.stop();
    if (elapsed_.isValid()) {
        ShowProgress();
    }
    output_.EndProgress();
    int exitCode = ExitCode::Done;
    if (ending_ == Ending::LogFailed) {
        exitCode = ExitCode::LogFailed;
    } else if (ending_ == Ending::None && !stopping_) {
        output_.Message(QStringLiteral("the meter failed during the run: ") + view_.Status());
        exitCode = ExitCode::MeterFailed;
    }
    const qint64 rows = log_.Rows();
    if (!log_.Close() && exitCode == ExitCode::Done) {
        exitCode = ExitCode::LogFailed;
    }
    // After a failed write the rows counted are not all in the file: its message said why.
    if (exitCode == ExitCode::LogFailed) {
        return exitCode;
    }
    output_.Message(QStringLiteral("%1 readings logged to %2 in %3 s")
                        .arg(rows)
                        .arg(options_.logPath == QStringLiteral("-")
                                 ? QStringLiteral("standard output")
                                 : options_.logPath)
                        .arg(elapsed_.isValid() ? elapsed_.elapsed() / 1000.0 : 0.0, 0, 'f', 1));
    if (acquisition_.Misses() > 0) {
        output_.Message(QStringLiteral("%1 fast cycles missed: the converter was not ready in "
                                       "time; a longer --conversion-time avoids that")
                            .arg(acquisition_.Misses()));
    }
    return exitCode;
}

void HeadlessRun::ShowProgress() {
    output_.Progress(progress_.Line(elapsed_.elapsed()));
}

void HeadlessRun::Shutdown() {
    // Nothing may start a new loop from here on; then the server goes, then the module.
    acquisition_.BeginClosing();
    remote_.reset();
    if (state_.DeviceOpen) {
        state_.DeviceOpen = false;
        if (link_.CloseDevice() != FT_OK) {
            output_.Message(QStringLiteral("the meter's module did not close: ") + view_.Status());
        }
    }
    store_.Flush();
}

int RunHeadless(int& argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Wattline"));
    QCoreApplication::setApplicationVersion(QStringLiteral(WATTLINE_VERSION));
    int exitCode = ExitCode::Done;
    const std::optional<RunOptions> options = TakeCommandLine(exitCode);
    if (!options) {
        return exitCode;
    }
    if (options->verbose) {
        EnableVerboseLogging();
    }
    MeterLibrary meter = OpenMeterLibrary(options->backend);
    if (!meter.choice.library) {
        std::fprintf(stderr, "wattline: no meter: %s\n", qPrintable(meter.choice.note));
        return ExitCode::NoMeter;
    }
    if (!meter.choice.note.isEmpty()) {
        std::fprintf(stderr, "wattline: %s\n", qPrintable(meter.choice.note));
    }
    HeadlessRun run(*options, *meter.choice.library);
    return run.Exec();
}
