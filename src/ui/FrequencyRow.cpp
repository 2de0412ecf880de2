#include "ui/FrequencyRow.h"

#include "calibration/CalFolder.h"
#include "calibration/CalImport.h"
#include "ui/BenchFileChoice.h"
#include "ui/DialogLayout.h"
#include "ui/FrequencyBox.h"
#include "ui/RangeImportDialog.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace {

const QString GridFilters =
    QStringLiteral("Frequency calibrations (*.fcal *.csv)|*.fcal;*.csv|All Files (*.*)|*.*");
const QString GridSaveFilters =
    QStringLiteral("Frequency calibrations (*.fcal)|*.fcal|All Files (*.*)|*.*");
const QString CalFilters = QStringLiteral("Calibration Files (*.cal)|*.cal|All Files (*.*)|*.*");

} // namespace

FrequencyRow::FrequencyRow(QWidget* frame, int top, FrequencyChoice& choice, Prompts& prompts)
    : QObject(frame), frame_(frame), choice_(choice), prompts_(prompts) {
    DialogLayout::Label(frame, "lblFrequency", QStringLiteral("Frequency"),
                        DialogLayout::Rect(90, top + 45, 840, 255));
    DialogLayout::Place(new FrequencyBox(choice, prompts, frame), "txtFrequency",
                        DialogLayout::Rect(960, top, 1050, 315));
    calibration_ = DialogLayout::Label(frame, "lblFrequencyCalibration", QString(),
                                       DialogLayout::Rect(2070, top + 45, 1905, 255));
    connect(&choice_, &FrequencyChoice::calibrationChanged, this, &FrequencyRow::ShowCalibration);
    ShowCalibration();
}

QString FrequencyRow::GridFolder() const {
    const QString current = choice_.GridFileName();
    return current.isEmpty() || current.startsWith(QLatin1Char(':'))
               ? CalFolder()
               : QFileInfo(current).absolutePath();
}

void FrequencyRow::OpenCalibration() {
    const std::optional<QString> chosen = prompts_.AskOpenFile({GridFolder(), GridFilters, 1});
    if (chosen && !chosen->isEmpty()) {
        UseGrid(*chosen);
    }
}

void FrequencyRow::ImportRangeCalibration() {
    const std::optional<QString> calPath = prompts_.AskOpenFile({CalFolder(), CalFilters, 1});
    if (!calPath || calPath->isEmpty()) {
        return;
    }
    RangeImportDialog dialog(*calPath, frame_->window());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const GridRead imported = ImportCalFile(*calPath, dialog.FrequenciesHz(), QDate::currentDate());
    if (!imported.grid) {
        prompts_.ShowMessage(
            QStringLiteral("The range calibration could not be imported: %1").arg(imported.error),
            PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    const std::optional<QString> gridPath =
        AskFileToWrite(prompts_, GridSaveFilters, QStringLiteral("fcal"), GridFolder());
    if (!gridPath) {
        return;
    }
    const CalWriteResult written =
        WriteGridFile(*gridPath, *imported.grid,
                      {QStringLiteral("Imported from %1").arg(QFileInfo(*calPath).fileName())});
    if (!written.ok) {
        prompts_.ShowMessage(QStringLiteral("The frequency calibration could not be saved to "
                                            "%1: %2\r\nNothing was written.")
                                 .arg(QDir::toNativeSeparators(*gridPath), written.description),
                             PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    UseGrid(*gridPath);
}

void FrequencyRow::UseGrid(const QString& path) {
    const QString error = choice_.OpenGrid(path, true);
    if (!error.isEmpty()) {
        prompts_.ShowMessage(QStringLiteral("The frequency calibration could not be loaded: %1\r\n"
                                            "The calibration in use stays as it was.")
                                 .arg(error),
                             PromptButtons::Ok, PromptIcon::Warning);
    }
}

void FrequencyRow::ShowCalibration() {
    // The row is narrow: a long file name is shortened in its middle, and told whole on hover.
    const QString description = choice_.Description();
    calibration_->setText(calibration_->fontMetrics().elidedText(description, Qt::ElideMiddle,
                                                                 calibration_->width()));
    calibration_->setToolTip(
        choice_.HasGrid() ? description + QLatin1Char('\n') + choice_.GridFileName() : description);
}
