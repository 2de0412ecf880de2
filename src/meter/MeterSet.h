#pragma once

#include "meter/D2xx.h"
#include "meter/MeterLamp.h"
#include "meter/MeterLink.h"
#include "meter/MeterModule.h"
#include "meter/MeterPrompts.h"
#include "meter/ModuleDiscovery.h"
#include "ports/Clock.h"
#include "ports/Prompts.h"
#include "state/SharedState.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

// Several meters at once: one meter link for each meter module on the bus, each module told
// apart by its serial number, or by its USB location where two modules share a serial (see
// ModuleListing for modules that cannot be told apart at all).
//
// A set of one meter reaches its module as a single meter does: its link finds the first
// interface described as the meter, with the single meter's calls and messages. A set of several
// has each link open its own module's interface A by serial number or location
// (MeterLink::SetModule), and each meter's messages name its module.
//
// Every meter has its own shared state (its open flag, stop request and calibration) and lamp; a
// front end fills in the calibration and shows the lamps. All meters share the library, the
// prompts and the clock, and are used from one thread.
class MeterSet {
public:
    struct Meter {
        Meter(D2xx& library, HeldMessages& messages, Clock& clock, const QString& description,
              MeterModule module);
        Meter(const Meter&) = delete;
        Meter& operator=(const Meter&) = delete;

        MeterModule module;
        // Listed by the last Discover. The meter of a module gone stays, so that it can be
        // re-connected once the module is back.
        bool present = true;
        SharedState state;
        MeterLamp lamp;
        MeterPrompts prompts;
        MeterLink link;
    };

    MeterSet(D2xx& library, Prompts& prompts, Clock& clock,
             QString meterDescription = QStringLiteral("DLP2232M A"));

    // Lists the modules on the bus. A module seen for the first time gets a meter, not yet open;
    // the meters of modules still there keep their links and whatever they hold open; the meter
    // of a module no longer listed is marked absent. A listing that fails changes nothing. A
    // module whose serial comes to be shared (or no longer is) after it was listed is found by
    // another address from then on: it gets a meter of its own, and the old one is absent.
    const ModuleListing& Discover();
    const ModuleListing& LastListing() const { return listing_; }

    std::size_t Count() const { return meters_.size(); }
    Meter& At(std::size_t index) { return *meters_.at(index); }
    // The meter of a module; null when the set has none.
    Meter* Find(const MeterModule& module);

    // OpenDevice (Re-connect) on each present meter, and CloseDevice on each open one.
    void OpenAll();
    void CloseAll();
    // Lets every meter whose run was stopped by a failure or a missing answer take readings
    // again, as Start does for a single meter.
    void Restart();

    // One reading from each meter that is open and not stopped, their cycles run side by side
    // (MeterLink::BeginReading, PollReading), so that two meters cost each other little more than
    // the host's own work. In the set's order; a meter that took no part gets nothing. A failure
    // ends its own meter's cycle and stops that meter alone. Messages are shown once every cycle
    // of the pass has ended.
    std::vector<std::optional<ReadingOutcome>> TakeReadings();
    // Whether a meter takes part in TakeReadings.
    static bool Measuring(const Meter& meter);
    // The meters' plain messages wait from HoldMessages to ReleaseMessages, for whoever runs a
    // meter's cycle beside another's outside TakeReadings: no message box may open while a cycle
    // is in progress.
    void HoldMessages() { messages_.Hold(); }
    void ReleaseMessages() { messages_.Release(); }

private:
    // Single meter's way for a set of one, module by module for several.
    void AddressMeters();

    D2xx& library_;
    HeldMessages messages_;
    Clock& clock_;
    QString description_;
    ModuleListing listing_;
    // Meters hold their own addresses: they stay where they are as the set grows.
    std::vector<std::unique_ptr<Meter>> meters_;
};
