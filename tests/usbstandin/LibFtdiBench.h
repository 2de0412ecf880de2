#pragma once

#include "UsbStandinControl.h"
#include "meter/MeterLink.h"
#include "meter/backends/LibFtdiD2xx.h"
#include "sim/SimulatedDriver.h"
#include "state/SharedState.h"
#include "support/FakeClock.h"
#include "support/FakeMainView.h"
#include "support/ScriptedPrompts.h"

// The meter link on the libftdi1 backend, whose calls go through Debian's libftdi1 and the
// stand-in libusb to the simulated module; window, prompts and clock recorded as on the meter
// bench. `Library` is the backend or a test's variant of it.
template <class Library = LibFtdiD2xx> struct LibFtdiBenchOn {
    explicit LibFtdiBenchOn(UsbStandinControl& bus) : usb(bus) {
        state.AppName = QStringLiteral("Wattline");
        state.MeterDescription = QStringLiteral("DLP2232M A");
        // Each counter read moves a millisecond on, so bounded waits expire in a few hundred
        // polls.
        clock.step = clock.frequency / 1000;
    }

    SimulatedDriver& Meter() { return usb.Meter(); }

    bool AnyPromptContains(const QString& text) const {
        for (const ScriptedPrompts::Shown& shown : prompts.shown) {
            if (shown.text.contains(text)) {
                return true;
            }
        }
        return false;
    }

    UsbStandinControl& usb;
    SharedState state;
    FakeMainView view;
    ScriptedPrompts prompts;
    FakeClock clock;
    Library library;
    MeterLink link{state, library, view, prompts, clock};
};

using LibFtdiBench = LibFtdiBenchOn<>;
