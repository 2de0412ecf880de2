#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Where the token SCPI clients must send comes from: a file, or this environment variable. Never
// the command line, whose arguments every user sees in `ps`.
inline constexpr char ScpiTokenVariable[] = "WATTLINE_SCPI_TOKEN";

struct ScpiTokenLookup {
    // None when neither the file nor the variable is given.
    std::optional<QByteArray> token;
    // Why the token given cannot be used; empty when it can.
    QString error;
};

// The first line of `file`, trimmed, when a file is given; otherwise the variable's value,
// trimmed, when it is set. Either must be a token AccessToken accepts: an unreadable file, an
// empty line or value, is an error, never a server without a token.
ScpiTokenLookup FindScpiToken(const std::optional<QString>& file);
