/*
 * Runs the losses dialog on the presentation's file and hands the stack and path back only if the
 * dialog was accepted.
 */
#include "ui/LossesEditing.h"

#include "ui/LossStackDialog.h"

void EditLosses(LevelPresentation& presentation, double frequencyHz, Prompts& prompts,
                QWidget* owner) {
    LossStackDialog dialog(prompts, frequencyHz, presentation.LossesPath(), owner);
    dialog.setObjectName(QStringLiteral("dlgLosses"));
    if (dialog.exec() == QDialog::Accepted) {
        presentation.SetLosses(dialog.Stack(), dialog.Path());
    }
}
