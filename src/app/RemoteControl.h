#pragma once

#include "app/CommandLine.h"
#include "measure/Acquisition.h"
#include "measure/LevelPresentation.h"
#include "remote/RemoteInstrument.h"
#include "remote/RemoteMeasuring.h"
#include "remote/ScpiServer.h"

// What a front end lends its SCPI server: the parts its own controls use.
struct FrontEndParts {
    SharedState& state;
    SettingsStore& store;
    MainView& view;
    Prompts& prompts;
    LevelPresentation& presentation;
    Acquisition& acquisition;
    MeterLink& link;
};

// The SCPI server of a front end.
class RemoteControl {
public:
    RemoteControl(const FrontEndParts& parts, const ScpiAccess& access);

    // Listens where the command line says and tells so on standard error, with who is let in:
    // an address beyond this machine without a token brings a warning. False with `error` when
    // it cannot listen.
    bool Listen(const RunOptions& options, QString& error);

    ScpiServer& Server() { return server_; }
    RemoteMeasuring& Measuring() { return measuring_; }

private:
    RemoteMeasuring measuring_;
    RemoteInstrument instrument_;
    ScpiServer server_;
};
