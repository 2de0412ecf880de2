// The automatic calibration window's results: how a run ended, told; a complete run's files
// written and its calibration put to use; the points of any other run saved under a new name.
#include "calibration/AutoCalibration.h"
#include "calibration/CalibrationOutput.h"
#include "calibration/CalibrationResult.h"
#include "calibration/RangePress.h"
#include "calibration/WholeFileWrite.h"
#include "state/SettingKeys.h"
#include "ui/AutoCalibrationDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace {

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

void AutoCalibrationDialog::Finish(AutoCalibration& run, CalibrationEnd end) {
    lastPlan_ = run.Plan();
    lastHeading_ = {QDateTime::currentDateTime(), run.GeneratorIdentity(), run.ReferenceIdentity()};
    lastLevelSource_ = run.LevelSource();
    lastPoints_ = run.Points();
    frequencyNow_->clear();
    timeLeft_->clear();
    if (end == CalibrationEnd::Complete) {
        Complete();
    } else {
        const QString done =
            QStringLiteral("%1 of %2 points").arg(lastPoints_.size()).arg(lastPlan_.PointCount());
        QString text;
        if (end == CalibrationEnd::Cancelled) {
            text = QStringLiteral("The automatic calibration was cancelled after %1.").arg(done);
        } else if (!run.Prepared()) {
            // An instrument that never answered: nothing was measured.
            text =
                QStringLiteral("The automatic calibration could not begin: %1").arg(run.Failure());
        } else {
            text = QStringLiteral("The automatic calibration stopped after %1: %2")
                       .arg(done, run.Failure());
        }
        text += QStringLiteral("\n%1 was not changed.").arg(Native(lastOutput_));
        if (!lastPoints_.empty()) {
            text += QStringLiteral("\nSave partial result\u2026 keeps the points measured so far "
                                   "under a new name.");
        }
        SetRunning(false);
        runState_->setText(text);
        prompts_.ShowMessage(text, PromptButtons::Ok,
                             end == CalibrationEnd::Cancelled ? PromptIcon::None
                                                              : PromptIcon::Warning);
    }
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        reject();
    }
}

QStringList AutoCalibrationDialog::WriteReportPicture(const QString& path) {
    QString error;
    if (!WriteReportPlot(ReportPlotPath(path), lastPoints_, lastHeading_, error)) {
        return {QStringLiteral("(the report's picture %1 was not written: %2)")
                    .arg(Native(ReportPlotPath(path)), error)};
    }
    return {Native(ReportPlotPath(path))};
}

std::optional<QStringList> AutoCalibrationDialog::WriteResult(const QString& path, QString& error) {
    const CalibrationWrite written =
        WriteCalibration(path, lastPlan_, lastPoints_, lastLevelSource_, lastHeading_.when.date());
    if (!written.ok) {
        error = written.error;
        return std::nullopt;
    }
    QStringList shown;
    for (const QString& file : written.written) {
        shown << Native(file);
    }
    shown << WriteReportPicture(path);
    if (!written.extended.isEmpty()) {
        shown << QStringLiteral("Levels beyond the points measured, extended along the end "
                                "segments: %1.")
                     .arg(written.extended.join(QStringLiteral("; ")));
    }
    if (!written.leftOut.isEmpty()) {
        shown << QStringLiteral("Left out, with fewer than two usable points: %1.")
                     .arg(written.leftOut.join(QStringLiteral(", ")));
    }
    return shown;
}

void AutoCalibrationDialog::Complete() {
    QString error;
    const std::optional<QStringList> files = WriteResult(lastOutput_, error);
    if (!files) {
        // Measured but not written: the points can still be saved under another name.
        const QString text = QStringLiteral("Every point was measured, but the calibration was "
                                            "not written: %1\n%2 was not changed.\nSave partial "
                                            "result\u2026 keeps the points under a new name.")
                                 .arg(error, Native(lastOutput_));
        SetRunning(false);
        runState_->setText(text);
        prompts_.ShowMessage(text, PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    lastPoints_.clear();
    SetRunning(false);
    runState_->setText(QStringLiteral("Complete: %1 written.").arg(Native(lastOutput_)));
    const bool grid = KindOfOutput(lastOutput_) == CalibrationKind::Grid;
    const QString question =
        grid ? QStringLiteral("Use the new frequency calibration now?")
             : QStringLiteral("Use the new calibration file now, with the full calibration and "
                              "the range tables?");
    const PromptAnswer use = prompts_.ShowMessage(
        QStringLiteral("The automatic calibration is complete. Written:\n%1\n\n%2")
            .arg(files->join(QLatin1Char('\n')), question),
        PromptButtons::YesNo, PromptIcon::Question);
    if (use == PromptAnswer::Yes) {
        UseCalibration(lastOutput_);
    }
}

void AutoCalibrationDialog::UseCalibration(const QString& path) {
    FrequencyChoice& frequency = acquisition_.Frequency();
    if (KindOfOutput(path) == CalibrationKind::Grid) {
        const QString error = frequency.OpenGrid(path, true);
        if (!error.isEmpty()) {
            prompts_.ShowMessage(QStringLiteral("The frequency calibration could not be loaded: "
                                                "%1\r\nThe calibration in use stays as it was.")
                                     .arg(error),
                                 PromptButtons::Ok, PromptIcon::Warning);
        }
        return;
    }
    // As the calibration editor makes a file current: the selected range's column is loaded
    // from it at once, and every range press after loads from it.
    store_.WriteSetting(SettingKeys::LastOpened, path);
    const int range =
        m_.SelectedRange >= 1 && m_.SelectedRange <= SharedState::RangeCount ? m_.SelectedRange : 2;
    PressRange(range, m_, store_, view_, prompts_);
    view_.SetFileLabel(m_.CalFileName);
    // A frequency calibration would convert every count in its place.
    if (frequency.HasGrid()) {
        frequency.UseRangeTables(true);
    }
    view_.SetFullCalibrationState(1);
}

void AutoCalibrationDialog::OnSavePartial() {
    if (lastPoints_.empty()) {
        return;
    }
    const int filter = KindOfOutput(lastOutput_) == CalibrationKind::RangeTable ? 2 : 1;
    const std::optional<QString> chosen =
        prompts_.AskSaveFile({PartialResultPath(lastOutput_), OutputFilters(), filter});
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    QString path = QFileInfo(*chosen).absoluteFilePath();
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QLatin1Char('.') + QFileInfo(lastOutput_).suffix();
    }
    if (QFileInfo(path) == QFileInfo(lastOutput_)) {
        prompts_.ShowMessage(QStringLiteral("The points so far are not written over %1, which "
                                            "stays as it was: choose another name.")
                                 .arg(Native(lastOutput_)),
                             PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    if (QFileInfo::exists(path) &&
        prompts_.ShowMessage(
            QStringLiteral("%1 already exists.\nDo you wish to replace it?").arg(Native(path)),
            PromptButtons::YesNo, PromptIcon::Question) != PromptAnswer::Yes) {
        return;
    }
    QString error;
    if (const std::optional<QStringList> files = WriteResult(path, error)) {
        prompts_.Inform(QStringLiteral("The points measured so far were saved:\n%1")
                            .arg(files->join(QLatin1Char('\n'))));
        return;
    }
    // Too few points for a calibration still make a report, which is what a second run needs.
    QStringList report;
    const FileWriteResult csv =
        WriteWholeFile(ReportCsvPath(path), CalibrationReportCsv(lastPoints_));
    report << (csv.ok ? Native(ReportCsvPath(path))
                      : QStringLiteral("(the report %1 was not written: %2)")
                            .arg(Native(ReportCsvPath(path)), csv.description));
    report << WriteReportPicture(path);
    prompts_.ShowMessage(QStringLiteral("No calibration can be made of the points so far: %1\n"
                                        "Their report:\n%2")
                             .arg(error, report.join(QLatin1Char('\n'))),
                         PromptButtons::Ok, PromptIcon::Warning);
}
