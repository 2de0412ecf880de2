#include "app/HeadlessCalibration.h"

#include "app/CommandLine.h"
#include "calibration/CalibrationOutput.h"
#include "calibration/CalibrationResult.h"
#include "calibration/FastPointSampler.h"
#include "calibration/FrequencyText.h"
#include "calibration/WholeFileWrite.h"
#include "state/MeterHold.h"
#include "ui/CalibrationReportPlot.h"

#include <QFileInfo>

namespace {

constexpr qint64 ProgressEveryMs = 1000;

QString TimeText(qint64 ms) {
    const qint64 seconds = (ms + 500) / 1000;
    return seconds >= 60 ? QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60)
                         : QStringLiteral("%1 s").arg(seconds);
}

} // namespace

HeadlessCalibration::HeadlessCalibration(Parts parts, const CalibrationRequest& request,
                                         InstrumentFactory instruments)
    : p_(parts), request_(request), instruments_(std::move(instruments)) {}

void HeadlessCalibration::Cancel() {
    cancelled_ = true;
    if (running_ != nullptr) {
        running_->Cancel();
    }
}

int HeadlessCalibration::Run() {
    QString problem;
    std::unique_ptr<SignalSource> generator =
        instruments_.generator(request_.generatorResource, problem);
    if (!generator) {
        p_.output.Message(QStringLiteral("--generator: ") + problem);
        return ExitCode::BadCommandLine;
    }
    std::unique_ptr<ReferenceMeter> reference;
    if (!request_.referenceResource.isEmpty()) {
        reference = instruments_.reference(request_.referenceResource, problem);
        if (!reference) {
            p_.output.Message(QStringLiteral("--reference: ") + problem);
            return ExitCode::BadCommandLine;
        }
    }
    const MeterHold hold(p_.state, QStringLiteral("the automatic calibration"));
    FastPointSampler sampler(p_.state, p_.link, p_.options);
    AutoCalibration calibration(request_.plan, *generator, reference.get(), sampler, p_.clock,
                                p_.pump);
    QObject::connect(
        &calibration, &AutoCalibration::progressed,
        [this](int done, int total, qint64 msLeft) { ShowProgress(done, total, msLeft); });
    p_.output.Message(QStringLiteral("calibrating %1 points (%2 frequencies x %3 levels) into %4")
                          .arg(request_.plan.PointCount())
                          .arg(request_.plan.frequenciesHz.size())
                          .arg(request_.plan.levelsDbm.size())
                          .arg(request_.outPath));
    running_ = &calibration;
    if (cancelled_) {
        calibration.Cancel();
    }
    const CalibrationEnd end = calibration.Run();
    running_ = nullptr;
    p_.output.EndProgress();
    switch (end) {
    case CalibrationEnd::Complete:
        return WriteResult(calibration);
    case CalibrationEnd::Cancelled:
        p_.output.Message(QStringLiteral("the calibration was cancelled; %1 was not written")
                              .arg(request_.outPath));
        KeepPartial(calibration);
        // As the logger: a run stopped on request ends as it was asked to.
        return ExitCode::Done;
    case CalibrationEnd::InstrumentFailed:
        p_.output.Message(QStringLiteral("the calibration failed: ") + calibration.Failure());
        KeepPartial(calibration);
        return calibration.Prepared() ? ExitCode::MeterFailed : ExitCode::NoMeter;
    case CalibrationEnd::MeterFailed:
        p_.output.Message(QStringLiteral("the calibration failed: ") + calibration.Failure());
        KeepPartial(calibration);
        return ExitCode::MeterFailed;
    }
    return ExitCode::MeterFailed;
}

void HeadlessCalibration::ShowProgress(int done, int total, qint64 msLeft) {
    if (done != total && sinceProgress_.isValid() && sinceProgress_.elapsed() < ProgressEveryMs) {
        return;
    }
    sinceProgress_.start();
    QString text = QStringLiteral("calibration: %1 of %2 points").arg(done).arg(total);
    if (running_ != nullptr && !running_->Points().empty()) {
        const CalibrationPoint& last = running_->Points().back();
        text += QStringLiteral(", %1 %2 dBm count %3")
                    .arg(FormatFrequency(last.frequencyHz))
                    .arg(last.setLevelDbm, 0, 'f', 1)
                    .arg(last.count, 0, 'f', 1);
    }
    if (msLeft >= 0 && done < total) {
        text += QStringLiteral(", about %1 left").arg(TimeText(msLeft));
    }
    p_.output.Progress(text);
}

int HeadlessCalibration::WriteResult(const AutoCalibration& calibration) {
    if (QFileInfo::exists(request_.outPath) && !request_.overwrite) {
        // It appeared while the calibration ran: the user's file is not replaced.
        p_.output.Message(QStringLiteral("%1 appeared during the calibration and is left as it "
                                         "is")
                              .arg(request_.outPath));
        KeepPartial(calibration);
        return ExitCode::LogFailed;
    }
    const CalibrationWrite write =
        WriteCalibration(request_.outPath, request_.plan, calibration.Points(),
                         calibration.LevelSource(), QDate::currentDate());
    if (!write.ok) {
        p_.output.Message(QStringLiteral("the calibration could not be saved: ") + write.error);
        KeepPartial(calibration);
        return ExitCode::LogFailed;
    }
    if (!WritePicture(request_.outPath, calibration)) {
        return ExitCode::LogFailed;
    }
    if (!write.extended.isEmpty()) {
        p_.output.Message(QStringLiteral("beyond the levels measured, extended along the end "
                                         "points: ") +
                          write.extended.join(QLatin1String("; ")));
    }
    if (!write.leftOut.isEmpty()) {
        p_.output.Message(QStringLiteral("left out, fewer than two usable points: ") +
                          write.leftOut.join(QLatin1String(", ")));
    }
    p_.output.Message(
        QStringLiteral("calibration complete: ") +
        (write.written + QStringList{ReportPlotPath(request_.outPath)}).join(QLatin1String(", ")));
    return ExitCode::Done;
}

void HeadlessCalibration::KeepPartial(const AutoCalibration& calibration) {
    if (calibration.Points().empty()) {
        return;
    }
    const QString path = PartialResultPath(request_.outPath);
    const CalibrationWrite write = WriteCalibration(
        path, request_.plan, calibration.Points(), calibration.LevelSource(), QDate::currentDate());
    if (write.ok) {
        p_.output.Message(QStringLiteral("the %1 points measured are kept in %2")
                              .arg(calibration.Points().size())
                              .arg(write.written.join(QLatin1String(", "))));
        WritePicture(path, calibration);
        return;
    }
    // Too few points for a calibration: the report still keeps every one.
    const QString report = ReportCsvPath(path);
    const FileWriteResult csv = WriteWholeFile(report, CalibrationReportCsv(calibration.Points()));
    p_.output.Message(csv.ok ? QStringLiteral("the %1 points measured are kept in %2")
                                   .arg(calibration.Points().size())
                                   .arg(report)
                             : QStringLiteral("the points measured could not be kept: %1 (%2)")
                                   .arg(report, csv.description));
}

bool HeadlessCalibration::WritePicture(const QString& path, const AutoCalibration& calibration) {
    QString error;
    const ReportHeading heading{QDateTime::currentDateTime(), calibration.GeneratorIdentity(),
                                calibration.ReferenceIdentity()};
    if (WriteReportPlot(ReportPlotPath(path), calibration.Points(), heading, error)) {
        return true;
    }
    p_.output.Message(QStringLiteral("the report's picture %1 could not be written: %2")
                          .arg(ReportPlotPath(path), error));
    return false;
}
