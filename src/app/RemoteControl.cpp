#include "app/RemoteControl.h"

#include <cstdio>

RemoteControl::RemoteControl(const FrontEndParts& parts, const ScpiAccess& access)
    : store_(parts.store), measuring_(parts.state, parts.acquisition),
      instrument_({parts.state, parts.store, parts.view, parts.prompts, parts.presentation,
                   measuring_, parts.link}),
      server_(instrument_, access) {}

QStringList RemoteControl::AddMeters(D2xx& library, Prompts& prompts, Clock& clock, EventPump& pump,
                                     SimulatedD2xx* simulator, const RunOptions& options) {
    meters_ = std::make_unique<RemoteMeters>(library, prompts, clock, store_, pump);
    return meters_->Attach(instrument_, simulator, options);
}

bool RemoteControl::Listen(const RunOptions& options, QString& error) {
    const QHostAddress& address = options.listenAddress;
    const ScpiAccess& access = options.access;
    if (!server_.Listen(address, options.servePort.value_or(ScpiServer::DefaultPort), error)) {
        return false;
    }
    if (!address.isLoopback()) {
        std::fprintf(stderr, "wattline: SCPI clients are let in from %s and from this machine\n",
                     qPrintable(access.allowed.Describe()));
        if (!access.token) {
            std::fprintf(stderr,
                         "wattline: warning: no token is asked for: whoever reaches %s from "
                         "there can control the meter\n",
                         qPrintable(address.toString()));
        }
    }
    if (access.token) {
        std::fprintf(stderr, "wattline: SCPI clients must send the token (SYST:AUTH) first\n");
    }
    std::fprintf(
        stderr, "wattline: SCPI clients idle for %s s are disconnected\n",
        qPrintable(QString::number(static_cast<double>(access.idleTimeout.count()) / 1000.0)));
    std::fprintf(stderr, "wattline: SCPI server on %s port %u\n", qPrintable(address.toString()),
                 static_cast<unsigned>(server_.Port()));
    std::fflush(stderr);
    return true;
}
