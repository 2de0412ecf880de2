#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// A client's bytes cut into program messages: one line per LF, a CR before it dropped. What it
// keeps is bounded: a line longer than MaxLineBytes is dropped up to its end and reported once as
// an overrun; one that goes on past MaxDiscardBytes is endless, no client's mistake, and nothing
// more is read.
class ScpiLineReader {
public:
    static constexpr qsizetype MaxLineBytes = 4096;
    static constexpr qsizetype MaxDiscardBytes = 64 * 1024;

    // What Next found: a whole line, or a line that was too long (dropped).
    struct Piece {
        bool overrun = false;
        QByteArray line;
    };

    // Takes bytes from the front of `bytes` until a line is whole or one is found too long;
    // nothing once `bytes` is used up (a line's start is kept for the next call) or the input is
    // endless.
    std::optional<Piece> Next(QByteArrayView& bytes);
    bool Endless() const { return endless_; }

private:
    QByteArray partial_;
    qsizetype discarded_ = 0;
    bool discarding_ = false;
    bool endless_ = false;
};
