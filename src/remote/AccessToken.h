#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The shared secret a client sends (SYST:AUTH "token") before the server runs its commands. Only
// its digest is kept, and digests are compared in constant time, so neither the time an answer
// takes nor the token's length tells a guesser how close it came.
class AccessToken {
public:
    explicit AccessToken(QByteArrayView token);

    bool Matches(QByteArrayView candidate) const;

    // A token fits in one command line and is sent inside a quoted string.
    static constexpr qsizetype MaxBytes = 1024;
    // Printable ASCII (spaces inside allowed, not around it), 1 to MaxBytes long.
    static bool Acceptable(QByteArrayView token);

private:
    QByteArray digest_;
};
