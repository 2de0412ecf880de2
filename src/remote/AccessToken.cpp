#include "remote/AccessToken.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {

QByteArray Digest(QByteArrayView text) {
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256);
}

} // namespace

AccessToken::AccessToken(QByteArrayView token) : digest_(Digest(token)) {}

bool AccessToken::Matches(QByteArrayView candidate) const {
    const QByteArray other = Digest(candidate);
    // Every byte is looked at, whichever differ.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < digest_.size(); ++i) {
        difference |= static_cast<unsigned char>(digest_[i] ^ other[i]);
    }
    return difference == 0;
}

bool AccessToken::Acceptable(QByteArrayView token) {
    if (token.isEmpty() || token.size() > MaxBytes || token.front() == ' ' || token.back() == ' ') {
        return false;
    }
    return std::all_of(token.begin(), token.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}
