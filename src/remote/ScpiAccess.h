#pragma once

#include "remote/AccessToken.h"
#include "remote/AllowedNetworks.h"

#include <chrono>
#include <optional>

// Who may use the SCPI server, and how long it keeps a client that says nothing.
struct ScpiAccess {
    static constexpr std::chrono::milliseconds DefaultIdleTimeout = std::chrono::minutes(10);

    // The clients let in besides this machine's own.
    AllowedNetworks allowed;
    // What a client must send with SYST:AUTH before its commands run; none asks for nothing.
    std::optional<AccessToken> token;
    // A client that has run no command for this long (one that has not sent the token: since it
    // connected) is disconnected, so that idle clients cannot hold every place.
    std::chrono::milliseconds idleTimeout = DefaultIdleTimeout;
};
