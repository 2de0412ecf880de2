#include "state/ShownText.h"

QString ShownText(const QString& text) {
    constexpr qsizetype MaxShown = 40;
    QString shown = text.left(MaxShown);
    for (QChar& c : shown) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            c = QChar::ReplacementCharacter;
        }
    }
    if (text.size() > MaxShown) {
        shown += QStringLiteral("\u2026 (%1 characters)").arg(text.size());
    }
    return shown;
}
