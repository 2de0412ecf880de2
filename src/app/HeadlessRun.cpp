#include "app/HeadlessRun.h"

#include "app/MeterCommandLine.h"
#include "app/MeterLibrary.h"
#include "app/ScpiInstruments.h"
#include "app/SimulatorFrequency.h"
#include "calibration/FrequencyText.h"
#include "calibration/RangePress.h"
#include "calibration/StartupLoading.h"
#include "ports/LogCategories.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// A few redraws a second on a terminal; a plain line now and then in a log file.
constexpr int TerminalProgressMs = 250;
constexpr int PlainProgressMs = 10'000;
// How long the log's last rows may take to reach the file at the end of a run; after a signal,
// at most this long, so that the run ends within a second.
constexpr int LastWriteWaitMs = 5000;
constexpr int SignalWriteWaitMs = 500;
// How often a wait of the program's own looks for a signal.
constexpr int SignalCheckMs = 50;

} // namespace

HeadlessRun::HeadlessRun(const RunOptions& options, D2xx& library, SimulatedD2xx* simulator)
    : options_(options), library_(library), simulator_(simulator),
      output_(options.logPath == QStringLiteral("-") ||
              (options.capture && options.capture->outPath == QStringLiteral("-"))),
      store_(state_.AppName), view_(output_), prompts_(output_),
      link_(state_, library, view_, prompts_, clock_),
      acquisition_(state_, link_, view_, store_, pump_), presentation_(store_),
      progress_(options.durationMs, options.count) {
    output_.InstallMessageHandler();
    // A reader that goes away (wattline --log - | head) or a file size limit fails the log,
    // rather than killing the run with the module open.
    IgnoreWriteSignals();
    store_.SetFailureHandler([this](const QString& path) {
        output_.Message(QStringLiteral("the settings could not be saved to ") + path);
    });
    connect(&signals_, &SignalStop::stopRequested, this, &HeadlessRun::OnSignal);
    presentation_.TallyLimits(acquisition_.Feed());
    connect(&acquisition_.Feed(), &ReadingFeed::readingTaken, this, &HeadlessRun::OnReading);
    progressTimer_.setInterval(output_.ProgressOnTerminal() ? TerminalProgressMs : PlainProgressMs);
    connect(&progressTimer_, &QTimer::timeout, this, &HeadlessRun::ShowProgress);
    durationTimer_.setSingleShot(true);
    connect(&durationTimer_, &QTimer::timeout, this, [this] { EndLoop(Ending::Complete); });
    if (options.meterRun.meters) {
        meters_ =
            std::make_unique<HeadlessMeters>(options, library, prompts_, clock_, store_, pump_);
        connect(&meters_->Acquisition().Feed(), &ReadingFeed::readingTaken, this,
                &HeadlessRun::OnReading);
    }
}

HeadlessRun::~HeadlessRun() = default;

int HeadlessRun::Exec() {
    int exitCode = ExitCode::Done;
    if (Prepare(exitCode)) {
        if (options_.calibrate) {
            QTimer::singleShot(0, this, &HeadlessRun::RunCalibration);
        } else if (options_.capture) {
            QTimer::singleShot(0, this, &HeadlessRun::RunCapture);
        } else if (!options_.logPath.isEmpty()) {
            QTimer::singleShot(0, this, &HeadlessRun::RunLog);
        } else if (options_.MeasuresHeadless()) {
            QTimer::singleShot(0, this, &HeadlessRun::RunPublishing);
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
    if (options_.lossesFile.isEmpty()) {
        const QString lossesError = presentation_.LoadLosses();
        if (!lossesError.isEmpty()) {
            output_.Message(lossesError + QStringLiteral(" No losses are added."));
        }
    }
    if (!ApplyOptions()) {
        exitCode = ExitCode::BadCommandLine;
        return false;
    }
    if (simulator_ != nullptr && options_.simGeneratorPort) {
        QString error;
        generator_ = StartSimulatedGenerator(simulator_->Rf(), options_, error);
        if (!generator_) {
            output_.Message(QStringLiteral("the simulated signal generator is not running: ") +
                            error);
            exitCode = ExitCode::BadCommandLine;
            return false;
        }
    }
    if (meters_) {
        return PrepareMeters(exitCode);
    }
    link_.OpenDevice();
    if (!state_.DeviceOpen) {
        output_.Message(QStringLiteral("no meter: ") + view_.Status());
        exitCode = ExitCode::NoMeter;
        return false;
    }
    if (options_.servePort) {
        remote_ = std::make_unique<RemoteControl>(
            FrontEndParts{state_, store_, view_, prompts_, presentation_, acquisition_, link_},
            options_.access);
        if (options_.simulatedModules > 1 || simulator_ == nullptr) {
            for (const QString& failure :
                 remote_->AddMeters(library_, prompts_, clock_, pump_, simulator_, options_)) {
                output_.Message(QStringLiteral("no meter on ") + failure);
            }
        }
        QString error;
        if (!remote_->Listen(options_, error)) {
            output_.Message(error);
            exitCode = ExitCode::NoMeter;
            return false;
        }
    }
    if (options_.mqtt || options_.metricsPort) {
        publishing_ = std::make_unique<Publishing>(
            PublishingParts{acquisition_.Feed(), presentation_, state_},
            simulator_ != nullptr ? QStringLiteral("sim") : QStringLiteral("meter"),
            [this](const QString& notice) { output_.Message(notice); });
        QString error;
        if (!publishing_->Start(options_, error)) {
            output_.Message(error);
            exitCode = ExitCode::NoMeter;
            return false;
        }
    }
    if (simulator_ != nullptr && (options_.simStep || options_.simSpike)) {
        schedule_ = std::make_unique<SimulatorSchedule>(simulator_->Rf(), options_.simStep,
                                                        options_.simSpike);
    }
    if (!options_.logPath.isEmpty() && !OpenLog()) {
        exitCode = ExitCode::LogFailed;
        return false;
    }
    // One pass over the text: a file name with a "%" in it stays as it is.
    const QString losses = presentation_.LossesText(state_.FrequencyHz);
    output_.Message(QStringLiteral("range %1, %2 at %3, offset %4 dB, %5 speed, average of %6%7")
                        .arg(QString::number(state_.SelectedRange), CalibrationDescription(),
                             FormatFrequency(state_.FrequencyHz),
                             QString::number(presentation_.OffsetDb(state_.SelectedRange), 'f', 2),
                             measuring.Speed() == MeasuringSpeed::Fast ? QStringLiteral("fast")
                                                                       : QStringLiteral("normal"),
                             QString::number(measuring.AverageCount()),
                             losses.isEmpty() ? QString() : QStringLiteral(", losses ") + losses));
    return true;
}

bool HeadlessRun::PrepareMeters(int& exitCode) {
    QString error;
    if (!meters_->Prepare(simulator_, error, exitCode)) {
        output_.Message(error);
        return false;
    }
    if (!OpenLog()) {
        exitCode = ExitCode::LogFailed;
        return false;
    }
    for (const QString& line : meters_->Descriptions()) {
        output_.Message(line);
    }
    return true;
}

void HeadlessRun::StartMeasuring() {
    if (meters_) {
        meters_->Acquisition().Start();
    } else {
        acquisition_.Start();
    }
}

bool HeadlessRun::ApplyOptions() {
    // They last for this run, unless the user asks to keep them.
    const SettingsStore::RunOnlyScope runOnly(store_);
    MeasuringOptions& measuring = acquisition_.Options();
    if (options_.speed) {
        measuring.SetSpeed(*options_.speed);
    }
    // A burst's edge and envelope need every conversion the module can give.
    if (options_.capture) {
        measuring.SetSpeed(MeasuringSpeed::Fast);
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
    if (options_.upperLimitDbm || options_.lowerLimitDbm) {
        LevelLimits& limits = presentation_.Limits();
        limits.SetUpperDbm(options_.upperLimitDbm);
        limits.SetLowerDbm(options_.lowerLimitDbm);
        limits.SetEnabled(true);
    }
    if (options_.sourceReturnLossDb) {
        measuring.SetSourceReturnLossDb(options_.sourceReturnLossDb);
    }
    if (options_.sensorReturnLossDb) {
        measuring.SetSensorReturnLossDb(options_.sensorReturnLossDb);
    }
    if (!options_.lossesFile.isEmpty()) {
        const QString error =
            presentation_.OpenLosses(QFileInfo(options_.lossesFile).absoluteFilePath());
        if (!error.isEmpty()) {
            output_.Message(error);
            return false;
        }
    }
    if (!PrepareFrequency()) {
        return false;
    }
    if (options_.saveSettings) {
        store_.SaveRunOnly();
    }
    return true;
}

bool HeadlessRun::PrepareFrequency() {
    FrequencyChoice& frequency = acquisition_.Frequency();
    if (simulator_ != nullptr) {
        AttachSimulator(frequency, *simulator_,
                        options_.simGeneratorPort ? SimulatedInput::FromGenerator
                                                  : SimulatedInput::FollowsFrequency);
        if (const std::optional<double> level = SimulatedLevelOf(options_, 0)) {
            simulator_->Rf().SetLevelDbm(*level);
        }
        if (options_.simEnvelope) {
            simulator_->Rf().SetEnvelope(*options_.simEnvelope);
        }
    }
    frequency.LoadFrequency();
    if (options_.frequencyHz) {
        frequency.SetFrequencyHz(*options_.frequencyHz);
    }
    // Asked for by name, the range's own calibration or a grid is used for this run only.
    if (options_.calibration) {
        frequency.UseRangeTables(false);
        return true;
    }
    if (options_.frequencyCalibration.isEmpty()) {
        frequency.LoadCalibration(prompts_);
        return true;
    }
    const QString error = frequency.OpenGrid(options_.frequencyCalibration, false);
    if (!error.isEmpty()) {
        output_.Message(QStringLiteral("the frequency calibration did not load: ") + error);
        return false;
    }
    return true;
}

QString HeadlessRun::CalibrationDescription() {
    if (acquisition_.Frequency().HasGrid()) {
        return QStringLiteral("frequency calibration ") + acquisition_.Frequency().Description();
    }
    return view_.FullCalibrationState() == 1 ? QStringLiteral("table calibration")
                                             : QStringLiteral("quick calibration");
}

bool HeadlessRun::OpenLog() {
    const LogOpening how = options_.appendLog ? LogOpening::Append : LogOpening::Replace;
    log_ = meters_ ? std::make_unique<LogWriter>(options_.logPath, how, meters_->Columns())
                   : std::make_unique<LogWriter>(options_.logPath, how);
    LogWriter::Opening opening = LogWriter::Opening::Waiting;
    // A FIFO keeps the open waiting until its reader comes; a signal still stops the run.
    while ((opening = log_->WaitOpened(QDeadlineTimer(SignalCheckMs))) ==
           LogWriter::Opening::Waiting) {
        signals_.Check();
        if (stopping_) {
            output_.Message(QStringLiteral("the log %1 had not opened").arg(options_.logPath));
            return false;
        }
    }
    if (opening == LogWriter::Opening::Failed) {
        output_.Message(log_->Failure());
        return false;
    }
    connect(log_.get(), &LogWriter::failed, this, [this](const QString& message) {
        output_.Message(message);
        logFailureShown_ = true;
        EndLoop(Ending::LogFailed);
    });
    connect(log_.get(), &LogWriter::queueFull, this, [this] {
        output_.Message(QStringLiteral("the log is falling behind (a slow disk, or a reader that "
                                       "does not read): readings are being dropped"));
    });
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
    BeginMeasuring();
    elapsed_.start();
    progressTimer_.start();
    if (options_.durationMs) {
        durationTimer_.start(static_cast<int>(*options_.durationMs));
    }
    StartMeasuring();
    QCoreApplication::exit(FinishLog());
}

void HeadlessRun::RunPublishing() {
    if (stopping_) {
        QCoreApplication::exit(ExitCode::Done);
        return;
    }
    if (remote_) {
        remote_->Measuring().SetHeld(true);
    }
    BeginMeasuring();
    acquisition_.Start();
    if (ending_ == Ending::None && !stopping_) {
        output_.Message(QStringLiteral("the meter failed during the run: ") + view_.Status());
        QCoreApplication::exit(ExitCode::MeterFailed);
        return;
    }
    QCoreApplication::exit(ExitCode::Done);
}

void HeadlessRun::RunCalibration() {
    calibration_ = std::make_unique<HeadlessCalibration>(
        HeadlessCalibration::Parts{state_, link_, acquisition_.Options(), clock_, pump_, output_},
        *options_.calibrate, ScpiInstrumentFactory());
    if (stopping_) {
        calibration_->Cancel();
    }
    QCoreApplication::exit(calibration_->Run());
}

void HeadlessRun::RunCapture() {
    if (stopping_) {
        QCoreApplication::exit(ExitCode::Done);
        return;
    }
    capture_ = std::make_unique<HeadlessCapture>(*options_.capture, acquisition_.Feed(),
                                                 presentation_, output_);
    connect(capture_.get(), &HeadlessCapture::complete, this,
            [this] { EndLoop(Ending::Complete); });
    // The capture decides when the loop ends; remote clients take their readings from it.
    if (remote_) {
        remote_->Measuring().SetHeld(true);
    }
    capture_->Arm();
    BeginMeasuring();
    acquisition_.Start();
    if (capture_->Complete()) {
        QCoreApplication::exit(capture_->Write());
        return;
    }
    if (stopping_) {
        capture_->SayIncomplete(QStringLiteral("stopped"));
        QCoreApplication::exit(ExitCode::Done);
        return;
    }
    output_.Message(QStringLiteral("the meter failed during the run: ") + view_.Status());
    capture_->SayIncomplete(QStringLiteral("the meter failed"));
    QCoreApplication::exit(ExitCode::MeterFailed);
}

void HeadlessRun::BeginMeasuring() {
    if (schedule_) {
        schedule_->Start();
    }
}

void HeadlessRun::OnReading(const Reading& reading) {
    // A failed pass repeats the count before; it ends the run and is not a reading to keep.
    // A fast batch goes on publishing after the count is reached; the log keeps only the count.
    // With several meters, --count counts each meter's readings.
    const qint64 rowsWanted =
        options_.count
            ? *options_.count * (meters_ ? static_cast<qint64>(meters_->Acquisition().Count()) : 1)
            : 0;
    if (!log_ || reading.status != ReadingStatus::Ok || (options_.count && logged_ >= rowsWanted)) {
        return;
    }
    if (meters_) {
        const std::optional<LoggedReading> row = meters_->Row(reading);
        if (!row) {
            return;
        }
        log_->Add(*row);
        ++logged_;
        progress_.AddReading(reading.averageDbm
                                 ? std::optional<double>(row->offsetDb + *reading.averageDbm)
                                 : std::nullopt);
        if (options_.count && logged_ >= rowsWanted) {
            EndLoop(Ending::Complete);
        }
        return;
    }
    const double offset = presentation_.AddedDb(reading.range, reading.frequencyHz);
    log_->Add(
        {reading, offset, false, presentation_.Limits().Judge(presentation_.MeasuredDbm(reading))});
    ++logged_;
    // The progress line shows the averaged level.
    const std::optional<double> level =
        reading.averageDbm ? reading.averageDbm
        : reading.levelDbm ? std::optional<double>(static_cast<double>(*reading.levelDbm))
                           : std::nullopt;
    progress_.AddReading(level ? std::optional<double>(presentation_.WithOffset(
                                     *level, reading.range, reading.frequencyHz))
                               : std::nullopt);
    if (options_.count && logged_ >= rowsWanted) {
        EndLoop(Ending::Complete);
    }
}

void HeadlessRun::EndLoop(Ending ending) {
    if (ending_ == Ending::None) {
        ending_ = ending;
    }
    acquisition_.Stop();
    if (meters_) {
        meters_->Acquisition().Stop();
    }
}

void HeadlessRun::OnSignal(int signalNumber) {
    output_.Message(
        QStringLiteral("stopping on %1")
            .arg(signalNumber == SIGINT ? QStringLiteral("Ctrl-C") : QStringLiteral("SIGTERM")));
    if (!stopping_) {
        signalDeadline_ = QDeadlineTimer(SignalWriteWaitMs);
    }
    stopping_ = true;
    if (options_.MeasuresHeadless()) {
        EndLoop(Ending::Signal);
        return;
    }
    if (calibration_) {
        // The calibration ends at its next step and turns the generator's output off.
        calibration_->Cancel();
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
        output_.Message(QStringLiteral("the meter failed during the run: ") +
                        (meters_ ? meters_->FailureText() : view_.Status()));
        exitCode = ExitCode::MeterFailed;
    }
    const QString where = options_.logPath == QStringLiteral("-")
                              ? QStringLiteral("standard output")
                              : options_.logPath;
    const bool ended = CloseLog();
    if (ended && !log_->Failure().isEmpty()) {
        // The rows counted are not all in the file: the message says why.
        if (!logFailureShown_) {
            output_.Message(log_->Failure());
        }
        return exitCode == ExitCode::Done ? ExitCode::LogFailed : exitCode;
    }
    output_.Message(
        QStringLiteral("%1 readings logged to %2 in %3 s")
            .arg(QString::number(log_->Written()), where,
                 QString::number(elapsed_.isValid() ? elapsed_.elapsed() / 1000.0 : 0.0, 'f', 1)));
    if (!ended) {
        output_.Message(QStringLiteral("%1 readings did not reach %2: writing to it was still "
                                       "blocked when the run had to end")
                            .arg(log_->Taken() - log_->Written())
                            .arg(where));
    }
    if (log_->Dropped() > 0) {
        output_.Message(QStringLiteral("%1 readings were dropped: the log fell behind them")
                            .arg(log_->Dropped()));
    }
    if (!ended || log_->Dropped() > 0) {
        exitCode = exitCode == ExitCode::Done ? ExitCode::LogFailed : exitCode;
    }
    if (acquisition_.Misses() > 0) {
        output_.Message(QStringLiteral("%1 fast cycles missed: the converter was not ready in "
                                       "time; a longer --conversion-time avoids that")
                            .arg(acquisition_.Misses()));
    }
    return exitCode;
}

bool HeadlessRun::CloseLog() {
    // What the log says from here on is said once the writer has ended.
    log_->disconnect(this);
    log_->Close();
    const QDeadlineTimer lastWrite(LastWriteWaitMs);
    while (!log_->Wait(QDeadlineTimer(SignalCheckMs))) {
        signals_.Check();
        if ((stopping_ ? signalDeadline_ : lastWrite).hasExpired()) {
            return false;
        }
    }
    return true;
}

void HeadlessRun::ShowProgress() {
    if (log_) {
        progress_.SetDropped(log_->Dropped());
    }
    output_.Progress(progress_.Line(elapsed_.elapsed()));
}

void HeadlessRun::Shutdown() {
    // Nothing may start a new loop from here on; then the server goes, then the module.
    acquisition_.BeginClosing();
    if (meters_) {
        for (const QString& failure : meters_->Close()) {
            output_.Message(QStringLiteral("the meter's module did not close: ") + failure);
        }
    }
    remote_.reset();
    generator_.reset();
    // Says offline to the broker before the module closes.
    publishing_.reset();
    if (state_.DeviceOpen) {
        state_.DeviceOpen = false;
        if (link_.CloseDevice() != FT_OK) {
            output_.Message(QStringLiteral("the meter's module did not close: ") + view_.Status());
        }
    }
    store_.Flush();
}

int RunHeadless(int& argc, char** argv) {
    // A calibration's report draws its picture, with text: that takes a GUI application, which
    // the offscreen platform gives without a display.
    const bool drawsReport = std::any_of(argv + 1, argv + argc, [](const char* argument) {
        return std::strcmp(argument, "--calibrate") == 0 ||
               std::strncmp(argument, "--calibrate=", 12) == 0;
    });
    if (drawsReport) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const std::unique_ptr<QCoreApplication> application =
        drawsReport ? std::make_unique<QGuiApplication>(argc, argv)
                    : std::make_unique<QCoreApplication>(argc, argv);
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
    MeterLibrary meter = OpenMeterLibrary(options->backend, options->simulatedModules,
                                          options->meterRun.meters.has_value());
    if (!meter.choice.library) {
        std::fprintf(stderr, "wattline: no meter: %s\n", qPrintable(meter.choice.note));
        return ExitCode::NoMeter;
    }
    if (!meter.choice.note.isEmpty()) {
        std::fprintf(stderr, "wattline: %s\n", qPrintable(meter.choice.note));
    }
    HeadlessRun run(*options, *meter.choice.library, meter.simulator);
    return run.Exec();
}
