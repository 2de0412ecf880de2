// The editor's file actions: saving the grid under a chosen name, loading another file.
#include "calibration/CalFileName.h"
#include "calibration/CalLoadFailure.h"
#include "calibration/FileNameLookup.h"
#include "ui/CalibrationEditor.h"

#include <QDir>
#include <QFileInfo>
#include <QTableWidget>

namespace {

const QString SaveFilters = QStringLiteral("Memories Files (*.cal)|*.cal|All Files (*.*)|*.*");
const QString OpenFilters = QStringLiteral("Calibration Files (*.cal)|*.cal|All Files (*.*)|*.*");

// Read-only by the file's own attribute, the owner's write permission, which holds for every
// user, root included.
bool IsReadOnly(const QString& path) {
    return !QFileInfo(path).permissions().testFlag(QFileDevice::WriteOwner);
}

} // namespace

bool CalibrationEditor::AcceptSaveProblems() {
    const CalSaveProblems problems = FindSaveProblems(Rows());
    if (problems.Empty()) {
        return true;
    }
    return prompts_.ShowMessage(SaveProblemsText(Names(), problems), PromptButtons::YesNo,
                                PromptIcon::Warning) == PromptAnswer::Yes;
}

bool CalibrationEditor::SaveToDisk() {
    FinishTyping();
    if (!AcceptSaveProblems()) {
        return false;
    }
    // Each read-only notice brings the dialog back; the user ends the loop by cancelling.
    for (;;) {
        const std::optional<QString> chosen =
            prompts_.AskSaveFile({QDir::currentPath(), SaveFilters, 1});
        if (!chosen || chosen->isEmpty()) {
            return false;
        }
        const QString working = ApplyCalExtension(*chosen);
        const FileNameLookup found = LookUpFileName(working);
        if (found.outcome == FileNameLookup::Outcome::Failed) {
            ReportSaveError(QFileDevice::OpenError, found.reason);
            return false;
        }
        // A file found under another letter case is the one replaced, as the user was told.
        QString target = working;
        if (found.outcome == FileNameLookup::Outcome::Found) {
            const QString shown = found.entryName.toUpper();
            if (IsReadOnly(found.path)) {
                prompts_.Inform(QStringLiteral("File ") + shown +
                                QStringLiteral(" is read-only and cannot be over-written. Please "
                                               "choose another filename."));
                continue;
            }
            const PromptAnswer replace = prompts_.ShowMessage(
                QStringLiteral("Filename ") + shown +
                    QStringLiteral(" already exists\r\nDo you wish to replace it?"),
                PromptButtons::YesNo, PromptIcon::Question);
            if (replace != PromptAnswer::Yes) {
                return false;
            }
            target = found.path;
        }
        const CalWriteResult written = WriteCalFile(target, Names(), Rows());
        if (!written.ok) {
            ReportSaveError(written.errorNumber, written.description);
            return false;
        }
        MakeCurrentFile(target);
        KeepAsSaved();
        return true;
    }
}

void CalibrationEditor::ReportSaveError(int number, const QString& description) {
    prompts_.Inform(QStringLiteral("Error %1 (%2) in line 0 of procedure cmdSaveToDisk_Click of "
                                   "Form CalibrationEditor")
                        .arg(number)
                        .arg(description));
}

void CalibrationEditor::OnLoadFile() {
    const std::optional<QString> chosen =
        prompts_.AskOpenFile({QDir::currentPath(), OpenFilters, 1});
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    const QString working = ApplyCalExtension(*chosen);
    const FileNameLookup found = LookUpFileName(working);
    if (found.outcome != FileNameLookup::Outcome::Found) {
        prompts_.ShowMessage(QStringLiteral("Filename ") + working +
                                 QStringLiteral(" does not exist"),
                             PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    const CalFileContents contents = ReadCalFile(found.path);
    if (contents.outcome != CalReadOutcome::Loaded) {
        prompts_.Inform(CalLoadFailureText(found.path, {contents.outcome, contents.reason}));
        return;
    }
    ShowContents(contents);
    for (int n = 1; n <= CalColumnCount; ++n) {
        view_.SetRangeCaption(n, CellText(NamesRow, n));
    }
    MakeCurrentFile(found.path);
    KeepAsSaved();
}
