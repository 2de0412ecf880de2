#pragma once

#include "app/ConsoleOutput.h"
#include "ports/Prompts.h"

// The window's message boxes for a run with nobody at the screen: each message becomes one line
// on standard error and the run goes on. A question is answered No (or Cancel) and a file dialog
// is cancelled, so nothing is overwritten, thrown away or chosen on anyone's behalf.
class StderrPrompts : public Prompts {
public:
    explicit StderrPrompts(ConsoleOutput& output) : output_(output) {}

    PromptAnswer ShowMessage(const QString& text, PromptButtons buttons, PromptIcon) override;
    std::optional<QString> AskOpenFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> AskSaveFile(const FileDialogRequest&) override { return std::nullopt; }

private:
    ConsoleOutput& output_;
};
