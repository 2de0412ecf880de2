#include "app/HeadlessCapture.h"

#include "app/CommandLine.h"
#include "calibration/WholeFileWrite.h"
#include "measure/CaptureCsv.h"

#include <QDateTime>

#include <cstdio>

HeadlessCapture::HeadlessCapture(const CaptureRequest& request, ReadingFeed& feed,
                                 const LevelPresentation& presentation, ConsoleOutput& output)
    : request_(request), presentation_(presentation), output_(output) {
    connect(&feed, &ReadingFeed::readingTaken, this, &HeadlessCapture::OnReading);
    // Nothing is measured meanwhile: no edge across it.
    connect(&feed, &ReadingFeed::measuringPaused, this, [this] { capture_.AddGap(); });
}

void HeadlessCapture::Arm() {
    const CaptureSetup& setup = request_.setup;
    capture_.Arm(setup);
    output_.Message(QStringLiteral("capture armed: %1 readings, %2 of them before the first "
                                   "reading %3 %4 dBm")
                        .arg(setup.readings)
                        .arg(setup.PreTriggerReadings())
                        .arg(setup.edge == TriggerEdge::Rising ? QStringLiteral("at or above")
                                                               : QStringLiteral("at or below"))
                        .arg(setup.levelDbm, 0, 'f', 2));
}

void HeadlessCapture::OnReading(const Reading& reading) {
    const Capture::State before = capture_.GetState();
    if (before == Capture::State::Idle || before == Capture::State::Complete) {
        return;
    }
    if (const std::optional<double> levelDbm = presentation_.MeasuredDbm(reading)) {
        capture_.Add(reading.timeUs, *levelDbm);
    } else {
        capture_.AddGap();
    }
    const Capture::State after = capture_.GetState();
    if (after == before) {
        return;
    }
    if (before == Capture::State::Armed && capture_.TriggerTimeUs()) {
        output_.Message(QStringLiteral("triggered at %1")
                            .arg(QDateTime::fromMSecsSinceEpoch(*capture_.TriggerTimeUs() / 1000)
                                     .toString(QStringLiteral("HH:mm:ss.zzz"))));
    }
    if (after == Capture::State::Complete) {
        emit complete();
    }
}

int HeadlessCapture::Write() {
    const QByteArray csv = CaptureCsv(capture_.Points());
    const auto readings = static_cast<qsizetype>(capture_.Points().size());
    if (request_.outPath == QStringLiteral("-")) {
        // The progress and the messages go to standard error meanwhile.
        const bool written = std::fwrite(csv.constData(), 1, static_cast<std::size_t>(csv.size()),
                                         stdout) == static_cast<std::size_t>(csv.size()) &&
                             std::fflush(stdout) == 0;
        if (!written) {
            output_.Message(QStringLiteral("the capture could not be written to standard output"));
            return ExitCode::LogFailed;
        }
        output_.Message(QStringLiteral("capture complete: %1 readings written to standard output")
                            .arg(readings));
        return ExitCode::Done;
    }
    const FileWriteResult result = WriteWholeFile(request_.outPath, csv);
    if (!result.ok) {
        output_.Message(QStringLiteral("the capture could not be written to %1: %2")
                            .arg(request_.outPath, result.description));
        return ExitCode::LogFailed;
    }
    output_.Message(QStringLiteral("capture complete: %1 readings written to %2")
                        .arg(readings)
                        .arg(request_.outPath));
    return ExitCode::Done;
}

void HeadlessCapture::SayIncomplete(const QString& why) {
    output_.Message(QStringLiteral("%1 %2: nothing was written to %3")
                        .arg(why,
                             capture_.GetState() == Capture::State::Triggered
                                 ? QStringLiteral("before the capture's record was full")
                                 : QStringLiteral("before the level crossed the trigger level"),
                             request_.outPath == QStringLiteral("-")
                                 ? QStringLiteral("standard output")
                                 : request_.outPath));
}
