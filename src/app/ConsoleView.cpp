#include "app/ConsoleView.h"

void ConsoleView::SetStatus(StatusColour colour, const QString& text) {
    // Every reading sets the status again; only a change is news. A range flag belongs to its
    // reading and goes to the log with it, not to the terminal.
    if (colour == StatusColour::Amber || (colour == colour_ && text == status_)) {
        return;
    }
    colour_ = colour;
    status_ = text;
    if (!text.isEmpty()) {
        output_.Message(QStringLiteral("meter: ") + text);
    }
}

void ConsoleView::SetRangeCaption(int range, const QString& caption) {
    if (range >= 1 && range <= static_cast<int>(captions_.size())) {
        captions_.at(static_cast<size_t>(range - 1)) = caption;
    }
}

QString ConsoleView::RangeCaption(int range) const {
    if (range < 1 || range > static_cast<int>(captions_.size())) {
        return {};
    }
    return captions_.at(static_cast<size_t>(range - 1));
}
