#pragma once

#include "ports/Prompts.h"

class QWidget;

// Message boxes titled "Wattline" and the platform's file dialogs, modal to the window in front.
class QtPrompts : public Prompts {
public:
    void SetMainWindow(QWidget* window) { mainWindow_ = window; }

    PromptAnswer ShowMessage(const QString& text, PromptButtons buttons, PromptIcon icon) override;
    std::optional<QString> AskOpenFile(const FileDialogRequest& request) override;
    std::optional<QString> AskSaveFile(const FileDialogRequest& request) override;

    // "Desc (*.cal)|*.cal|All|*.*" as Qt name filters.
    static QStringList NameFilters(const QString& filterList);

private:
    QWidget* Owner() const;
    std::optional<QString> AskFile(const FileDialogRequest& request, bool save);

    QWidget* mainWindow_ = nullptr;
};
