#pragma once

#include "ports/Prompts.h"

#include <QString>
#include <QStringList>

// The messages of the meters of a set, shown through the front end's prompts. Each meter's
// messages name its module once the set holds several. Plain messages that come while a pass of
// readings runs are held until every meter's cycle of the pass has ended: a box standing open
// must not run the other meters' cycles out of their time. Questions and file dialogs go straight
// through (no meter link asks any).
class HeldMessages {
public:
    explicit HeldMessages(Prompts& shown) : shown_(shown) {}

    // From Hold on, plain messages wait; Release shows them in the order they came.
    void Hold() { holding_ = true; }
    void Release();
    void Show(const QString& text);
    Prompts& Shown() { return shown_; }

private:
    Prompts& shown_;
    bool holding_ = false;
    QStringList held_;
};

// One meter's prompts within a set.
class MeterPrompts : public Prompts {
public:
    explicit MeterPrompts(HeldMessages& messages) : messages_(messages) {}

    // Put in front of the meter's messages; empty for none.
    void SetName(const QString& name) { name_ = name; }

    PromptAnswer ShowMessage(const QString& text, PromptButtons buttons, PromptIcon icon) override;
    std::optional<QString> AskOpenFile(const FileDialogRequest& request) override {
        return messages_.Shown().AskOpenFile(request);
    }
    std::optional<QString> AskSaveFile(const FileDialogRequest& request) override {
        return messages_.Shown().AskSaveFile(request);
    }

private:
    HeldMessages& messages_;
    QString name_;
};
