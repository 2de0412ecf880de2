#include "ui/FrequencyRow.h"

#include "calibration/CalFolder.h"
#include "calibration/FrequencyText.h"
#include "ui/DialogLayout.h"

#include <QFileInfo>
#include <QLineEdit>

namespace {

const QString GridFilters =
    QStringLiteral("Frequency calibrations (*.fcal *.csv)|*.fcal;*.csv|All Files (*.*)|*.*");

} // namespace

FrequencyRow::FrequencyRow(QWidget* frame, int top, FrequencyChoice& choice, Prompts& prompts)
    : QObject(frame), choice_(choice), prompts_(prompts) {
    DialogLayout::Label(frame, "lblFrequency", QStringLiteral("Frequency"),
                        DialogLayout::Rect(90, top + 45, 840, 255));
    box_ = DialogLayout::Place(new QLineEdit(frame), "txtFrequency",
                               DialogLayout::Rect(960, top, 1050, 315));
    box_->setToolTip(QStringLiteral("The frequency measured at: 433M, 1.296 GHz, 145000000"));
    calibration_ = DialogLayout::Label(frame, "lblFrequencyCalibration", QString(),
                                       DialogLayout::Rect(2070, top + 45, 1905, 255));
    connect(box_, &QLineEdit::editingFinished, this, &FrequencyRow::OnEdited);
    connect(&choice_, &FrequencyChoice::frequencyChanged, this, &FrequencyRow::ShowFrequency);
    connect(&choice_, &FrequencyChoice::calibrationChanged, this, &FrequencyRow::ShowCalibration);
    ShowFrequency();
    ShowCalibration();
}

void FrequencyRow::OpenCalibration() {
    const QString current = choice_.GridFileName();
    const QString folder = current.isEmpty() || current.startsWith(QLatin1Char(':'))
                               ? CalFolder()
                               : QFileInfo(current).absolutePath();
    const std::optional<QString> chosen = prompts_.AskOpenFile({folder, GridFilters, 1});
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    const QString error = choice_.OpenGrid(*chosen, true);
    if (!error.isEmpty()) {
        prompts_.ShowMessage(QStringLiteral("The frequency calibration could not be loaded: %1\r\n"
                                            "The calibration in use stays as it was.")
                                 .arg(error),
                             PromptButtons::Ok, PromptIcon::Warning);
    }
}

void FrequencyRow::OnEdited() {
    const QString typed = box_->text();
    const std::optional<double> hz = ParseFrequency(typed);
    // The box shows the frequency in use again before anything is said, so the message box
    // taking the focus finds nothing left to finish.
    if (!hz || !choice_.SetFrequencyHz(*hz)) {
        ShowFrequency();
        prompts_.ShowMessage(QStringLiteral("\"%1\" is not a frequency from %2 to %3. Type one "
                                            "such as 433M, 1.296 GHz or 145000000.")
                                 .arg(typed.trimmed(), FormatFrequency(Frequency::MinHz),
                                      FormatFrequency(Frequency::MaxHz)),
                             PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    ShowFrequency();
}

void FrequencyRow::ShowFrequency() {
    box_->setText(FormatFrequency(choice_.FrequencyHz()));
}

void FrequencyRow::ShowCalibration() {
    // The row is narrow: a long file name is shortened in its middle, and told whole on hover.
    const QString description = choice_.Description();
    calibration_->setText(calibration_->fontMetrics().elidedText(description, Qt::ElideMiddle,
                                                                 calibration_->width()));
    calibration_->setToolTip(
        choice_.HasGrid() ? description + QLatin1Char('\n') + choice_.GridFileName() : description);
}
