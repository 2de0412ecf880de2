#pragma once

#include <QString>

#include <optional>

// SaveDiscardCancel is the question about unsaved changes before a window closes.
enum class PromptButtons { Ok, YesNo, SaveDiscardCancel };
enum class PromptIcon { None, Question, Warning, Critical };
enum class PromptAnswer { Ok, Yes, No, Save, Discard, Cancel };

// An open or save dialog: initial folder, "|"-separated description and pattern pairs, and the
// number (from 1) of the pair selected at first.
struct FileDialogRequest {
    QString initialFolder;
    QString filterList;
    int selectedFilter = 1;
};

// Every modal question the program asks. The application shows Qt dialogs titled "Wattline";
// tests answer from a script.
class Prompts {
public:
    virtual ~Prompts() = default;
    virtual PromptAnswer ShowMessage(const QString& text, PromptButtons buttons,
                                     PromptIcon icon) = 0;
    // Empty when the user cancelled.
    virtual std::optional<QString> AskOpenFile(const FileDialogRequest& request) = 0;
    virtual std::optional<QString> AskSaveFile(const FileDialogRequest& request) = 0;

    // A plain message: OK button, no icon.
    void Inform(const QString& text) { ShowMessage(text, PromptButtons::Ok, PromptIcon::None); }
};
