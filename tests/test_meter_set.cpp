#include "meter/MeterSet.h"
#include "sim/SimulatedD2xx.h"
#include "support/FakeClock.h"
#include "support/MeterBench.h"
#include "support/MeterSetChecks.h"
#include "support/ScriptedPrompts.h"

#include <QtTest>

#include <functional>

namespace {

// The simulated driver's modules as the checks shared with the other backends change them.
class SimModules : public SimulatedModules {
public:
    explicit SimModules(SimulatedD2xx& sim) : sim_(sim) {}
    void SetModules(std::size_t count, bool shareSerial) override {
        sim_.SetModules(count, shareSerial);
    }
    void SetLevelDbm(std::size_t module, double levelDbm) override {
        sim_.Rf(module).SetLevelDbm(levelDbm);
    }
    void SetAttached(std::size_t module, bool attached) override {
        sim_.Devices().SetModuleAttached(module, attached);
    }

private:
    SimulatedD2xx& sim_;
};

// A library whose listing by index refuses some of what it could tell, as older libraries and
// damaged EEPROMs do.
class PartialListing : public SimulatedD2xx {
public:
    FT_STATUS FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags) override {
        if ((Flags & FT_LIST_BY_INDEX) != 0 && (Flags & refused) != 0) {
            return FT_NOT_SUPPORTED;
        }
        return SimulatedD2xx::FT_ListDevices(pArg1, pArg2, Flags);
    }
    DWORD refused = 0;
};

// The calls a trace holds, one line each: function, what was asked or listed, bytes, status.
QStringList Calls(const CallTrace& trace) {
    QStringList lines;
    for (const SimCall& call : trace.Calls()) {
        lines << QStringLiteral("%1 %2 %3 %4 %5 %6")
                     .arg(QString::fromLatin1(SimFunctionName(call.function)))
                     .arg(call.flags, 0, 16)
                     .arg(QString::fromStdString(call.description))
                     .arg(QByteArray(reinterpret_cast<const char*>(call.written.data()),
                                     static_cast<qsizetype>(call.written.size()))
                              .toHex(' ')
                              .constData())
                     .arg(QByteArray(reinterpret_cast<const char*>(call.read.data()),
                                     static_cast<qsizetype>(call.read.size()))
                              .toHex(' ')
                              .constData())
                     .arg(call.status);
    }
    return lines;
}

struct SetOnSim {
    SetOnSim() { clock.step = clock.frequency / 1000; }
    PartialListing sim;
    ScriptedPrompts prompts;
    FakeClock clock;
    MeterSet set{sim, prompts, clock};
};

} // namespace

Q_DECLARE_METATYPE(std::vector<std::string>)

// Several meters at once on the simulated driver: found by serial or location, measured side by
// side, and a single module reached exactly as a single meter is.
class TestMeterSet : public QObject {
    Q_OBJECT
private slots:
    void twoModulesMeasureApart() {
        SimulatedD2xx sim;
        SimModules modules(sim);
        meter_set_checks::TwoModulesMeasureApart(sim, modules);
    }

    void sharedSerialFoundByLocation() {
        SimulatedD2xx sim;
        SimModules modules(sim);
        meter_set_checks::SharedSerialFoundByLocation(sim, modules);
    }

    void unpluggedModuleLeavesTheOther() {
        SimulatedD2xx sim;
        SimModules modules(sim);
        meter_set_checks::UnpluggedModuleLeavesTheOther(sim, modules);
    }

    // One module: the set's meter connects, reads and fails with the very calls, lamp texts and
    // messages of the single meter's link.
    void singleModuleAsASingleMeter() {
        MeterBench plain;
        plain.sim.Rf().SetLevelDbm(-25.0);
        QStringList plainLamp;
        plain.link.OpenDevice();
        const ReadingOutcome plainReading = plain.link.TakeReading();
        plain.sim.Faults().FailNextCall(SimFunction::Write, FT_IO_ERROR);
        const ReadingOutcome plainFailure = plain.link.TakeReading();

        SetOnSim b;
        b.sim.Rf().SetLevelDbm(-25.0);
        QCOMPARE(b.set.Discover().modules.size(), std::size_t{1});
        MeterSet::Meter& meter = b.set.At(0);
        QVERIFY(!meter.link.Module());
        QStringList lamp;
        meter.lamp.onChange = [&lamp](StatusColour, const QString& text) { lamp << text; };
        b.sim.Trace().Clear();
        b.sim.Faults().Clear();
        b.set.OpenAll();
        const auto reading = b.set.TakeReadings();
        b.sim.Faults().FailNextCall(SimFunction::Write, FT_IO_ERROR);
        const auto failure = b.set.TakeReadings();

        QCOMPARE(Calls(b.sim.Trace()), Calls(plain.sim.Trace()));
        QCOMPARE(lamp, plain.view.statusHistory);
        QCOMPARE(b.prompts.texts(), plain.prompts.texts());
        QCOMPARE(b.prompts.texts().size(), 1);
        QVERIFY(reading.at(0) && failure.at(0));
        QCOMPARE(reading[0]->status, plainReading.status);
        QCOMPARE(reading[0]->count, plainReading.count);
        QCOMPARE(failure[0]->status, plainFailure.status);
        QCOMPARE(meter.state.StopRequested, plain.state.StopRequested);
    }

    // What the listing can and cannot tell apart when the library keeps something back.
    void modulesTheListingCannotTellApart_data() {
        QTest::addColumn<bool>("shareSerial");
        QTest::addColumn<DWORD>("refused");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("unresolved");
        QTest::addColumn<int>("unreadable");
        QTest::newRow("serials told apart without locations")
            << false << FT_OPEN_BY_LOCATION << QStringList{"DL000001", "DL000002"} << 0 << 0;
        QTest::newRow("shared serial without locations: the first only")
            << true << FT_OPEN_BY_LOCATION << QStringList{"DL000001"} << 1 << 0;
        QTest::newRow("serials unreadable: by location")
            << false << FT_OPEN_BY_SERIAL_NUMBER
            << QStringList{"at location 0x21", "at location 0x31"} << 0 << 0;
        QTest::newRow("neither readable: none")
            << false << (FT_OPEN_BY_SERIAL_NUMBER | FT_OPEN_BY_LOCATION) << QStringList{} << 2 << 0;
        QTest::newRow("descriptions unreadable")
            << false << FT_OPEN_BY_DESCRIPTION << QStringList{} << 0 << 4;
    }
    void modulesTheListingCannotTellApart() {
        QFETCH(bool, shareSerial);
        QFETCH(DWORD, refused);
        QFETCH(QStringList, names);
        QFETCH(int, unresolved);
        QFETCH(int, unreadable);
        SetOnSim b;
        SimModules(b.sim).SetModules(2, shareSerial);
        b.sim.refused = refused;
        const ModuleListing& listing = b.set.Discover();
        QCOMPARE(listing.status, FT_OK);
        QStringList listed;
        for (const MeterModule& module : listing.modules) {
            listed << module.Name();
        }
        QCOMPARE(listed, names);
        QCOMPARE(listing.unresolved.size(), unresolved);
        QCOMPARE(listing.unreadable, unreadable);
        QCOMPARE(b.set.Count(), static_cast<std::size_t>(names.size()));
        // Whatever is listed opens.
        b.set.OpenAll();
        for (std::size_t meter = 0; meter < b.set.Count(); ++meter) {
            QCOMPARE(b.set.At(meter).lamp.Text(), QStringLiteral("OK"));
        }
    }

    // A failed listing changes nothing; meters stay as they were, and so do their modules'.
    void failedListingKeepsTheMeters() {
        SetOnSim b;
        b.sim.SetModules(2);
        b.set.Discover();
        b.set.OpenAll();
        b.sim.Faults().FailNextCall(SimFunction::ListDevices, FT_IO_ERROR);
        const ModuleListing& listing = b.set.Discover();
        QCOMPARE(listing.status, FT_STATUS{FT_IO_ERROR});
        QVERIFY(listing.modules.empty());
        QCOMPARE(b.set.Count(), std::size_t{2});
        QVERIFY(b.set.At(0).present && b.set.At(1).present);
        QVERIFY(b.set.At(1).link.Module().has_value());
        const auto outcomes = b.set.TakeReadings();
        QVERIFY(outcomes.at(0) && outcomes.at(0)->Ok());
        QVERIFY(outcomes.at(1) && outcomes.at(1)->Ok());
        QVERIFY(b.prompts.shown.isEmpty());
    }

    // The steps of a cycle: polling with none begun calls nothing.
    void pollWithoutACycle() {
        MeterBench b;
        b.OpenMeter();
        QVERIFY(!b.link.ReadingInProgress());
        QCOMPARE(b.link.PollReading()->status, ReadingStatus::Failed);
        QVERIFY(b.sim.Trace().Calls().empty());
        QVERIFY(!b.link.BeginReading());
        QVERIFY(b.link.ReadingInProgress());
        const std::optional<ReadingOutcome> pins = b.link.PollReading();
        QVERIFY(!pins);
        const std::optional<ReadingOutcome> count = b.link.PollReading();
        QVERIFY(count.has_value());
        QVERIFY(count->Ok());
        QVERIFY(!b.link.ReadingInProgress());
    }
};

QTEST_GUILESS_MAIN(TestMeterSet)
#include "test_meter_set.moc"
