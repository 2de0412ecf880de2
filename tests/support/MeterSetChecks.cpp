#include "support/MeterSetChecks.h"

#include "meter/MeterSet.h"
#include "sim/RfSource.h"
#include "support/FakeClock.h"
#include "support/RecordedOpens.h"
#include "support/ScriptedPrompts.h"

#include <QtTest>

#include <optional>
#include <set>
#include <vector>

namespace meter_set_checks {

namespace {

using Outcomes = std::vector<std::optional<ReadingOutcome>>;

// The meter set over a backend whose opens are noted, with prompts answered at once and a clock
// that moves a millisecond on at every read.
struct SetBench {
    explicit SetBench(D2xx& backend) : library(backend), set(library, prompts, clock) {
        clock.step = clock.frequency / 1000;
    }
    RecordedOpens library;
    ScriptedPrompts prompts;
    FakeClock clock;
    MeterSet set;
};

int CountAt(double levelDbm) {
    return RfSource().CountForLevel(levelDbm);
}

// The count of an Ok reading, or -1.
int OkCount(const Outcomes& outcomes, std::size_t meter) {
    if (meter >= outcomes.size() || !outcomes[meter] || !outcomes[meter]->Ok()) {
        return -1;
    }
    return outcomes[meter]->count;
}

void DiscoverAndOpenTwo(SetBench& b) {
    const ModuleListing& listing = b.set.Discover();
    QCOMPARE(listing.status, FT_OK);
    QVERIFY2(listing.unresolved.isEmpty(), qPrintable(listing.unresolved.join(u',')));
    QCOMPARE(b.set.Count(), std::size_t{2});
    b.set.OpenAll();
    for (std::size_t meter = 0; meter < 2; ++meter) {
        QCOMPARE(b.set.At(meter).lamp.Text(), QStringLiteral("OK"));
        QCOMPARE(b.set.At(meter).lamp.Colour(), StatusColour::Green);
        QVERIFY(b.set.At(meter).state.DeviceOpen);
    }
    QVERIFY2(b.prompts.shown.isEmpty(), qPrintable(b.prompts.texts().join(u'|')));
}

} // namespace

void TwoModulesMeasureApart(D2xx& backend, SimulatedModules& modules) {
    modules.SetModules(2);
    modules.SetLevelDbm(0, -30.0);
    modules.SetLevelDbm(1, -10.0);
    SetBench b(backend);
    DiscoverAndOpenTwo(b);
    if (QTest::currentTestFailed()) {
        return;
    }
    for (std::size_t meter = 0; meter < 2; ++meter) {
        const MeterModule& module = b.set.At(meter).module;
        const QString serial = QStringLiteral("DL00000%1").arg(meter + 1);
        QCOMPARE(module.serial, serial);
        QCOMPARE(module.interfaceSerial, (serial + QLatin1Char('A')).toLatin1());
        QVERIFY(!module.location);
        QCOMPARE(b.set.At(meter).link.Module(), std::optional(module));
    }
    QCOMPARE(b.library.opens.size(), std::size_t{2});
    for (std::size_t open = 0; open < 2; ++open) {
        QCOMPARE(b.library.opens[open].flags, FT_OPEN_BY_SERIAL_NUMBER);
        QCOMPARE(b.library.opens[open].text, b.set.At(open).module.interfaceSerial);
        QCOMPARE(b.library.opens[open].status, FT_OK);
    }

    const Outcomes first = b.set.TakeReadings();
    QCOMPARE(OkCount(first, 0), CountAt(-30.0));
    QCOMPARE(OkCount(first, 1), CountAt(-10.0));
    // Each count follows its own module's level.
    modules.SetLevelDbm(0, -5.0);
    modules.SetLevelDbm(1, -45.0);
    const Outcomes swapped = b.set.TakeReadings();
    QCOMPARE(OkCount(swapped, 0), CountAt(-5.0));
    QCOMPARE(OkCount(swapped, 1), CountAt(-45.0));
    QVERIFY2(b.prompts.shown.isEmpty(), qPrintable(b.prompts.texts().join(u'|')));

    b.set.CloseAll();
    QVERIFY(!b.set.At(0).state.DeviceOpen && !b.set.At(1).state.DeviceOpen);
    const Outcomes closed = b.set.TakeReadings();
    QVERIFY(!closed.at(0) && !closed.at(1));
    // Closed, both modules open again.
    b.set.OpenAll();
    QCOMPARE(OkCount(b.set.TakeReadings(), 1), CountAt(-45.0));
    b.set.CloseAll();
}

void SharedSerialFoundByLocation(D2xx& backend, SimulatedModules& modules) {
    modules.SetModules(2, true);
    modules.SetLevelDbm(0, -30.0);
    modules.SetLevelDbm(1, -10.0);
    SetBench b(backend);
    DiscoverAndOpenTwo(b);
    if (QTest::currentTestFailed()) {
        return;
    }
    std::set<DWORD> locations;
    for (std::size_t meter = 0; meter < 2; ++meter) {
        const MeterModule& module = b.set.At(meter).module;
        QCOMPARE(module.serial, QStringLiteral("DL000001"));
        QVERIFY(module.location.has_value());
        locations.insert(*module.location);
        QVERIFY2(module.Name().startsWith(QStringLiteral("DL000001 at location 0x")),
                 qPrintable(module.Name()));
        QCOMPARE(b.library.opens.at(meter).flags, FT_OPEN_BY_LOCATION);
        QCOMPARE(b.library.opens.at(meter).location, *module.location);
    }
    QCOMPARE(locations.size(), std::size_t{2});

    // Which meter is which module the locations tell; either way each reads one level alone.
    const Outcomes first = b.set.TakeReadings();
    const bool inOrder = OkCount(first, 0) == CountAt(-30.0);
    QCOMPARE(OkCount(first, inOrder ? 0 : 1), CountAt(-30.0));
    QCOMPARE(OkCount(first, inOrder ? 1 : 0), CountAt(-10.0));
    modules.SetLevelDbm(0, -5.0);
    const Outcomes changed = b.set.TakeReadings();
    QCOMPARE(OkCount(changed, inOrder ? 0 : 1), CountAt(-5.0));
    QCOMPARE(OkCount(changed, inOrder ? 1 : 0), CountAt(-10.0));
    b.set.CloseAll();
}

void UnpluggedModuleLeavesTheOther(D2xx& backend, SimulatedModules& modules) {
    modules.SetModules(2);
    modules.SetLevelDbm(0, -30.0);
    modules.SetLevelDbm(1, -10.0);
    SetBench b(backend);
    DiscoverAndOpenTwo(b);
    if (QTest::currentTestFailed()) {
        return;
    }
    MeterSet::Meter& kept = b.set.At(0);
    MeterSet::Meter& unplugged = b.set.At(1);
    QCOMPARE(OkCount(b.set.TakeReadings(), 1), CountAt(-10.0));

    modules.SetAttached(1, false);
    // A box standing open must not hold up the other meter's cycle: it comes after.
    bool otherCycleRunning = false;
    b.prompts.onMessage = [&](const QString&) {
        otherCycleRunning = otherCycleRunning || kept.link.ReadingInProgress();
    };
    const Outcomes failed = b.set.TakeReadings();
    QCOMPARE(OkCount(failed, 0), CountAt(-30.0));
    QVERIFY(failed.at(1).has_value());
    QCOMPARE(failed[1]->status, ReadingStatus::Failed);
    QCOMPARE(unplugged.lamp.Colour(), StatusColour::Red);
    QVERIFY(unplugged.state.StopRequested);
    QCOMPARE(kept.lamp.Text(), QStringLiteral("OK"));
    QVERIFY(!kept.state.StopRequested);
    QVERIFY(!b.prompts.shown.isEmpty());
    QVERIFY(!otherCycleRunning);
    for (const QString& text : b.prompts.texts()) {
        QVERIFY2(text.startsWith(QStringLiteral("Meter DL000002: ")), qPrintable(text));
    }

    // The stopped meter sits out; the other goes on.
    b.prompts.shown.clear();
    const Outcomes without = b.set.TakeReadings();
    QCOMPARE(OkCount(without, 0), CountAt(-30.0));
    QVERIFY(!without.at(1).has_value());
    QVERIFY(b.prompts.shown.isEmpty());

    // Listed again, the module is absent, and Re-connect passes it by.
    QCOMPARE(b.set.Discover().modules.size(), std::size_t{1});
    QCOMPARE(b.set.Count(), std::size_t{2});
    QVERIFY(kept.present);
    QVERIFY(!unplugged.present);
    const std::size_t opens = b.library.opens.size();
    b.set.OpenAll();
    QCOMPARE(b.library.opens.size(), opens + 1);
    QCOMPARE(kept.lamp.Text(), QStringLiteral("OK"));
    // Asked for directly, its link says it is not there.
    unplugged.link.OpenDevice();
    QCOMPARE(unplugged.lamp.Colour(), StatusColour::Yellow);
    QCOMPARE(unplugged.lamp.Text(), MeterLink::ModuleNotConnectedText(unplugged.module));

    // Plugged back in, it is found and measures again.
    modules.SetAttached(1, true);
    b.set.Discover();
    QVERIFY(unplugged.present);
    unplugged.link.OpenDevice();
    QCOMPARE(unplugged.lamp.Text(), QStringLiteral("OK"));
    b.set.Restart();
    const Outcomes again = b.set.TakeReadings();
    QCOMPARE(OkCount(again, 0), CountAt(-30.0));
    QCOMPARE(OkCount(again, 1), CountAt(-10.0));
    QVERIFY2(b.prompts.shown.isEmpty(), qPrintable(b.prompts.texts().join(u'|')));
    b.set.CloseAll();
}

} // namespace meter_set_checks
