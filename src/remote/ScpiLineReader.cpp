#include "remote/ScpiLineReader.h"

std::optional<ScpiLineReader::Piece> ScpiLineReader::Next(QByteArrayView& bytes) {
    while (!bytes.isEmpty() && !endless_) {
        const qsizetype end = bytes.indexOf('\n');
        const QByteArrayView piece = end < 0 ? bytes : bytes.first(end);
        bytes = end < 0 ? QByteArrayView() : bytes.sliced(end + 1);
        std::optional<Piece> found;
        if (discarding_) {
            discarded_ += piece.size();
            endless_ = discarded_ > MaxDiscardBytes;
        } else if (partial_.size() + piece.size() > MaxLineBytes) {
            discarding_ = true;
            discarded_ = partial_.size() + piece.size();
            partial_.clear();
            found = Piece{true, {}};
        } else {
            partial_ += piece;
        }
        if (end >= 0) {
            if (discarding_) {
                discarding_ = false;
                discarded_ = 0;
            } else {
                if (partial_.endsWith('\r')) {
                    partial_.chop(1);
                }
                found = Piece{false, std::move(partial_)};
                partial_.clear();
            }
        }
        if (found) {
            return found;
        }
    }
    return std::nullopt;
}
