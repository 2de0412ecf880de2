#pragma once

#include "meter/MeterLink.h"
#include "sim/SimulatedD2xx.h"
#include "support/CountingPump.h"
#include "support/FakeClock.h"
#include "support/FakeMainView.h"
#include "support/ScriptedPrompts.h"

#include <vector>

// The meter link on the simulated meter, with the window, prompts, clock and event passes
// recorded.
struct MeterBench {
    MeterBench() {
        state.AppName = QStringLiteral("Wattline");
        state.MeterDescription = QStringLiteral("DLP2232M A");
        // Each counter read moves a millisecond on, so bounded waits expire in a few hundred
        // polls.
        clock.step = clock.frequency / 1000;
    }

    // Opens the meter and forgets the calls that took, so a test counts from its own first call.
    void OpenMeter() {
        link.OpenDevice();
        sim.Faults().Clear();
        sim.Trace().Clear();
        prompts.shown.clear();
        view.statusHistory.clear();
    }

    std::vector<uint8_t> Written() { return sim.Trace().WrittenBytes(); }

    SharedState state;
    SimulatedD2xx sim;
    FakeMainView view;
    ScriptedPrompts prompts;
    FakeClock clock;
    MeterLink link{state, sim, view, prompts, clock};
    CountingPump pump;
};
