#pragma once

#include "app/CommandLine.h"
#include "meter/MeterSet.h"
#include "ports/Clock.h"
#include "ports/EventPump.h"
#include "ports/Prompts.h"
#include "remote/RemoteInstrument.h"
#include "remote/RemoteMeterChannel.h"
#include "sim/SimulatedD2xx.h"
#include "state/SettingsStore.h"

#include <QStringList>

#include <memory>
#include <vector>

// The meters on the bus beyond the one the front end measures with, as the SCPI server's channels
// 2 on: each found by its serial number, with its own settings, opened. With one module there are
// none, and the server is as a single meter's.
class RemoteMeters {
public:
    RemoteMeters(D2xx& library, Prompts& prompts, Clock& clock, SettingsStore& store,
                 EventPump& pump);
    ~RemoteMeters();
    RemoteMeters(const RemoteMeters&) = delete;
    RemoteMeters& operator=(const RemoteMeters&) = delete;

    // Makes every module after the first a channel of `instrument`, in the order listed; the
    // simulated modules' inputs follow their channel's frequency and take the command line's
    // levels. One line for each meter that did not open, saying why.
    QStringList Attach(RemoteInstrument& instrument, SimulatedD2xx* simulator,
                       const RunOptions& options);
    std::size_t Count() const { return channels_.size(); }

private:
    MeterSet set_;
    SettingsStore& store_;
    EventPump& pump_;
    std::vector<std::unique_ptr<RemoteMeterChannel>> channels_;
};
