#include "meter/MeterPrompts.h"

#include <utility>

void HeldMessages::Release() {
    holding_ = false;
    // A message shown now may come back into Show; it is not held any more.
    const QStringList held = std::exchange(held_, {});
    for (const QString& text : held) {
        shown_.Inform(text);
    }
}

void HeldMessages::Show(const QString& text) {
    if (holding_) {
        held_ << text;
        return;
    }
    shown_.Inform(text);
}

PromptAnswer MeterPrompts::ShowMessage(const QString& text, PromptButtons buttons,
                                       PromptIcon icon) {
    const QString named = name_.isEmpty() ? text : QStringLiteral("Meter %1: %2").arg(name_, text);
    if (buttons != PromptButtons::Ok || icon != PromptIcon::None) {
        return messages_.Shown().ShowMessage(named, buttons, icon);
    }
    messages_.Show(named);
    return PromptAnswer::Ok;
}
