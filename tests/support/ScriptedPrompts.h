#pragma once

#include "ports/Prompts.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

// Answers every modal question from a script and records what was asked.
class ScriptedPrompts : public Prompts {
public:
    struct Shown {
        QString text;
        PromptButtons buttons;
        PromptIcon icon;
    };

    PromptAnswer ShowMessage(const QString& text, PromptButtons buttons, PromptIcon icon) override {
        shown.append({text, buttons, icon});
        if (onMessage) {
            onMessage(text);
        }
        if (!answers.empty()) {
            const PromptAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        switch (buttons) {
        case PromptButtons::Ok:
            return PromptAnswer::Ok;
        case PromptButtons::YesNo:
            return PromptAnswer::No;
        case PromptButtons::SaveDiscardCancel:
            return PromptAnswer::Cancel;
        }
        return PromptAnswer::Ok;
    }
    std::optional<QString> AskOpenFile(const FileDialogRequest& request) override {
        return NextFile(request);
    }
    std::optional<QString> AskSaveFile(const FileDialogRequest& request) override {
        return NextFile(request);
    }

    QStringList texts() const {
        QStringList all;
        for (const Shown& s : shown) {
            all << s.text;
        }
        return all;
    }

    QList<Shown> shown;
    QList<FileDialogRequest> fileRequests;
    // Answers to messages with buttons, in order; by default OK, No to a Yes/No question and
    // Cancel to Save/Discard/Cancel.
    std::deque<PromptAnswer> answers;
    // Answers to file dialogs, in order; an empty optional is a cancellation.
    std::deque<std::optional<QString>> files;
    // Runs while a message is "open", like a user acting during a modal box.
    std::function<void(const QString&)> onMessage;

private:
    std::optional<QString> NextFile(const FileDialogRequest& request) {
        fileRequests.append(request);
        if (files.empty()) {
            return std::nullopt;
        }
        const bool cancelled = !files.front().has_value();
        const QString path = cancelled ? QString() : *files.front();
        files.pop_front();
        if (cancelled) {
            return std::nullopt;
        }
        return path;
    }
};
