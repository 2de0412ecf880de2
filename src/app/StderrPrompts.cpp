#include "app/StderrPrompts.h"

PromptAnswer StderrPrompts::ShowMessage(const QString& text, PromptButtons buttons, PromptIcon) {
    output_.Message(text);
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
