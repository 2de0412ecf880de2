#include "ui/FrequencyBox.h"

#include "calibration/FrequencyText.h"

FrequencyBox::FrequencyBox(FrequencyChoice& choice, Prompts& prompts, QWidget* parent)
    : QLineEdit(parent), choice_(choice), prompts_(prompts) {
    setToolTip(QStringLiteral("The frequency measured at: 433M, 1.296 GHz, 145000000"));
    connect(this, &QLineEdit::editingFinished, this, &FrequencyBox::OnEdited);
    connect(&choice_, &FrequencyChoice::frequencyChanged, this, &FrequencyBox::ShowFrequency);
    ShowFrequency();
}

void FrequencyBox::OnEdited() {
    const QString typed = text();
    const std::optional<double> hz = ParseFrequency(typed);
    if (!hz || !choice_.SetFrequencyHz(*hz)) {
        // The box shows the frequency in use again before anything is said, so the message box
        // taking the focus finds nothing left to finish.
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

void FrequencyBox::ShowFrequency() {
    setText(FormatFrequency(choice_.FrequencyHz()));
}
