#include "app/StderrPrompts.h"

PromptAnswer StderrPrompts::ShowMessage(const QString& text, PromptButtons buttons, PromptIcon) {
    output_.Message(text);
    return buttons == PromptButtons::YesNo ? PromptAnswer::No : PromptAnswer::Ok;
}
