#pragma once

#include "app/CommandLine.h"
#include "app/RemoteMeters.h"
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

    // The other meters on the bus as channels 2 on (RemoteMeters), before Listen. One line for
    // each that did not open.
    QStringList AddMeters(D2xx& library, Prompts& prompts, Clock& clock, EventPump& pump,
                          SimulatedD2xx* simulator, const RunOptions& options);

private:
    // Outlives the instrument and the server, whose clients reach into its channels.
    std::unique_ptr<RemoteMeters> meters_;
    SettingsStore& store_;
    RemoteMeasuring measuring_;
    RemoteInstrument instrument_;
    ScpiServer server_;
};
