#include "app/RemoteControl.h"

#include <cstdio>

RemoteControl::RemoteControl(const FrontEndParts& parts)
    : measuring_(parts.state, parts.acquisition),
      instrument_(
          {parts.state, parts.store, parts.view, parts.prompts, parts.presentation, measuring_}),
      server_(instrument_) {}

bool RemoteControl::Listen(const RunOptions& options, QString& error) {
    const QHostAddress& address = options.listenAddress;
    if (!server_.Listen(address, options.servePort.value_or(ScpiServer::DefaultPort), error)) {
        return false;
    }
    if (!address.isLoopback()) {
        std::fprintf(stderr,
                     "wattline: warning: the SCPI server listens on %s: whoever reaches this "
                     "machine there can control the meter\n",
                     qPrintable(address.toString()));
    }
    std::fprintf(stderr, "wattline: SCPI server on %s port %u\n", qPrintable(address.toString()),
                 static_cast<unsigned>(server_.Port()));
    std::fflush(stderr);
    return true;
}
