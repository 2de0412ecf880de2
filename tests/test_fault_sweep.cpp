// Every library call of connecting, of one conversion cycle and of re-connecting fails in turn,
// with every status and with the counts a library may get wrong, on the main window over the
// simulated meter. The call positions come from the trace of a healthy run, so the sweep follows
// the code. Each failure must end as documented on the lamp and status line, with at most its one
// box, no handle left open, and the next Re-connect on a healthy meter must bring green readings.

#include "support/CalPaths.h"
#include "support/MeterOutcomes.h"
#include "support/WindowBench.h"
#include "ui/StatusLamp.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QtTest>

#include <array>
#include <functional>

using namespace outcomes;

namespace {

// The simulated meter with two faults its plan does not play: a read that hands over only half
// the bytes asked for (the rest stays waiting), and a close that frees the handle but answers as
// for a module that has gone, as the library does after an unplug.
class SweepD2xx : public SimulatedD2xx {
public:
    FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, DWORD wanted, DWORD* got) override {
        ++reads_;
        return SimulatedD2xx::FT_Read(handle, buffer, reads_ == shortRead ? wanted / 2 : wanted,
                                      got);
    }
    FT_STATUS FT_Close(FT_HANDLE handle) override {
        ++closes_;
        const FT_STATUS status = SimulatedD2xx::FT_Close(handle);
        return closes_ == goneAtClose ? FT_DEVICE_NOT_FOUND : status;
    }

    // The read and the close, counted from 1, that misbehave; 0 for none.
    uint64_t shortRead = 0;
    uint64_t goneAtClose = 0;

private:
    uint64_t reads_ = 0;
    uint64_t closes_ = 0;
};

using Bench = WindowBenchOn<SweepD2xx>;

// Another FTDI device ahead of the meter, so that connecting lists two entries.
const std::vector<std::string> BusDevices{"FT232R USB UART", "DLP2232M A", "DLP2232M B"};
constexpr std::size_t MeterEntry = 1;
constexpr int ReadingsPerRun = 20;
// The conversion cycle whose calls fail, in the first run: one with readings before it.
constexpr int FaultyReading = 3;
// Every wait on the meter ends within about this many calls on a clock that moves a millisecond a
// read; a few such waits may expire in one combination.
constexpr std::size_t BoundedExtraCalls = 4 * MeterLink::ReadingWaitMs;

enum class Planted { Status, CountUnwritten, Short };

// One library call of the healthy run: where it is, what it does, and its number among the calls
// of its function, which is how the fault plan names it.
struct Position {
    Phase phase = Phase::Connect;
    QString step;
    SimFunction function = SimFunction::ListDevices;
    uint64_t ordinal = 0;
    // Bytes a read asked for or a write offered.
    DWORD requested = 0;
};

// The connection, measuring, Re-connect and measuring again of every combination, on a fresh
// window and meter.
class SweepRun {
public:
    explicit SweepRun(const std::function<void(SweepD2xx&)>& plant)
        : bench_([&plant](SweepD2xx& sim) {
              // A calibration file in place, so that the only boxes are the meter's.
              PlaceDefaultCal();
              sim.Devices().SetDescriptions(BusDevices);
              if (plant) {
                  plant(sim);
              }
          }) {
        connectShown = Showing();
        connectEnd = Calls();
        QObject::connect(&bench_.form.Measuring().Feed(), &ReadingFeed::readingTaken, &bench_.form,
                         [this](const Reading& reading) { readings.push_back(reading); });
    }
    SweepRun(const SweepRun&) = delete;
    SweepRun& operator=(const SweepRun&) = delete;

    void Play() {
        firstRun = Measure(ReadingsPerRun, &firstRunMarks);
        reconnectBegin = Calls();
        bench_.Click("cmdOpen");
        reconnectShown = Showing();
        reconnectEnd = Calls();
        secondRun = Measure(ReadingsPerRun, nullptr);
    }

    // Starts measuring and stops after `count` passes, unless the run ends by itself first. What
    // the window shows after each pass, and the trace's length then.
    std::vector<Shown> Measure(int count, std::vector<std::size_t>* marks) {
        std::vector<Shown> passes;
        const int first = bench_.pump.passes;
        bench_.pump.onPass = [&](int pass) {
            passes.push_back(Showing());
            if (marks != nullptr) {
                marks->push_back(Calls());
            }
            if (pass - first >= count) {
                bench_.Click("cmdStop");
            }
        };
        bench_.Click("cmdContinuous");
        bench_.pump.onPass = nullptr;
        return passes;
    }

    Shown Showing() {
        const QColor lamp =
            bench_.form.findChild<StatusLamp*>(QStringLiteral("shpOK"))->fillColor();
        Shown shown{StatusColour::Yellow, bench_.Label("lblStatus")->text()};
        for (StatusColour colour : {StatusColour::Green, StatusColour::Yellow, StatusColour::Red}) {
            if (ToColor(colour) == lamp) {
                shown.colour = colour;
            }
        }
        return shown;
    }

    std::size_t Calls() { return bench_.sim.Trace().Calls().size() + bench_.sim.Trace().Dropped(); }
    Bench& bench() { return bench_; }

    // Entries of the device list held open in the driver.
    QList<int> OpenEntries() {
        QList<int> open;
        for (std::size_t entry = 0; entry < BusDevices.size(); ++entry) {
            if (bench_.sim.Devices().IsOpen(entry)) {
                open << int(entry);
            }
        }
        return open;
    }

    Shown connectShown;
    Shown reconnectShown;
    std::vector<Shown> firstRun;
    std::vector<Shown> secondRun;
    std::vector<Reading> readings;
    std::size_t connectEnd = 0;
    std::vector<std::size_t> firstRunMarks;
    std::size_t reconnectBegin = 0;
    std::size_t reconnectEnd = 0;

private:
    Bench bench_;
};

std::vector<Position> PositionsOfAHealthyRun(std::size_t& healthyCalls) {
    SweepRun healthy(nullptr);
    healthy.Play();
    healthyCalls = healthy.Calls();
    const std::deque<SimCall>& calls = healthy.bench().sim.Trace().Calls();
    std::vector<uint64_t> ordinals;
    std::array<uint64_t, AllSimFunctions.size()> counted{};
    for (const SimCall& call : calls) {
        ordinals.push_back(++counted[SimFunctionIndex(call.function)]);
    }
    std::vector<Position> positions;
    const auto take = [&](Phase phase, std::size_t begin, std::size_t end) {
        StepNames names(BusDevices[MeterEntry]);
        for (std::size_t at = begin; at < end && at < calls.size(); ++at) {
            positions.push_back({phase, names.Next(calls[at]), calls[at].function, ordinals[at],
                                 calls[at].requested});
        }
    };
    take(Phase::Connect, 0, healthy.connectEnd);
    const std::vector<std::size_t>& marks = healthy.firstRunMarks;
    if (marks.size() >= std::size_t(FaultyReading)) {
        take(Phase::Reading, marks[FaultyReading - 2], marks[FaultyReading - 1]);
    }
    take(Phase::Reconnect, healthy.reconnectBegin, healthy.reconnectEnd);
    return positions;
}

const QString SurplusAnswer = QStringLiteral(
    "Possible bad command detected in procedure TakeReading when reading an ADC conversion.");

// The documented end when a call leaves its count unwritten or moves only half the bytes.
Expected CountFault(const Position& at, Planted planted) {
    const Expected healthy{{StatusColour::Green, Ok}, {}, false};
    const Expected noReading{{StatusColour::Yellow, NoReading}, {}, true};
    const QString& step = at.step;
    if (at.phase == Phase::Reading) {
        // Without both result bytes, or the whole result command, there is no count.
        if (step == QStringLiteral("result read") ||
            (planted == Planted::Short && step == QStringLiteral("result write"))) {
            return noReading;
        }
        // An uncounted poll goes out again with the result command and answers again ahead of
        // it: a byte more than the result's two, so no count can be trusted.
        if (planted == Planted::CountUnwritten && step == QStringLiteral("poll write")) {
            return {{StatusColour::Yellow, SurplusAnswer}, {}, true};
        }
        return healthy;
    }
    if (step == QStringLiteral("device count")) {
        return {{StatusColour::Yellow, NoDevices}, {}};
    }
    // Half of the one-byte probe is none of it; half the echo, or an uncounted one, lacks the
    // 0xAA.
    if (step == QStringLiteral("sync read") ||
        (planted == Planted::Short && step == QStringLiteral("sync write"))) {
        return {{StatusColour::Red, NoSync}, {}};
    }
    return healthy;
}

bool HasCount(const Position& at) {
    return at.function == SimFunction::GetQueueStatus || at.function == SimFunction::Read ||
           at.function == SimFunction::Write || at.step == QStringLiteral("device count");
}

bool MovesBytes(const Position& at) {
    return at.function == SimFunction::Read || at.function == SimFunction::Write;
}

// Every status the library has a text for, the one after them, and one far outside.
std::vector<FT_STATUS> SweptStatuses() {
    std::vector<FT_STATUS> statuses;
    for (FT_STATUS status = FT_INVALID_HANDLE; status <= FT_OTHER_ERROR + 1; ++status) {
        statuses.push_back(status);
    }
    statuses.push_back(42);
    return statuses;
}

std::function<void(SweepD2xx&)> Plant(const Position& at, Planted planted, FT_STATUS status) {
    return [=](SweepD2xx& sim) {
        FaultPlan& faults = sim.Faults();
        switch (planted) {
        case Planted::Status:
            if (at.function == SimFunction::Close && status == FT_DEVICE_NOT_FOUND) {
                sim.goneAtClose = at.ordinal;
            } else {
                faults.FailCall(at.function, at.ordinal, status);
            }
            break;
        case Planted::CountUnwritten:
            faults.LeaveCountUnwritten(at.function, at.ordinal);
            break;
        case Planted::Short:
            if (at.function == SimFunction::Write) {
                faults.WriteShort(at.ordinal, at.requested / 2);
            } else {
                sim.shortRead = at.ordinal;
            }
            break;
        }
    };
}

} // namespace

Q_DECLARE_METATYPE(Phase)
Q_DECLARE_METATYPE(Planted)
Q_DECLARE_METATYPE(SimFunction)

class TestFaultSweep : public QObject {
    Q_OBJECT

    int combinations_ = 0;
    QElapsedTimer elapsed_;

private slots:
    void initTestCase() {
        // Every combination saves its settings a few times, and each save waits until the disk
        // has it: the fresh folders go to memory where the system has a place for them there.
        if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
            qputenv("TMPDIR", "/dev/shm");
        }
        elapsed_.start();
    }
    void cleanupTestCase() {
        qInfo("fault sweep on the simulated driver: %d combinations in %lld ms", combinations_,
              static_cast<long long>(elapsed_.elapsed()));
    }

    void sweep_data() {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("step");
        QTest::addColumn<SimFunction>("function");
        QTest::addColumn<qulonglong>("ordinal");
        QTest::addColumn<uint>("requested");
        QTest::addColumn<Planted>("planted");
        QTest::addColumn<uint>("status");
        QTest::addColumn<qulonglong>("healthyCalls");
        std::size_t healthyCalls = 0;
        const std::vector<Position> positions = PositionsOfAHealthyRun(healthyCalls);
        QVERIFY(!positions.empty());
        for (const Position& at : positions) {
            const QString name = QStringLiteral("%1: %2 (%3 #%4)")
                                     .arg(QLatin1String(PhaseName(at.phase)), at.step,
                                          QLatin1String(SimFunctionName(at.function)))
                                     .arg(at.ordinal);
            const auto row = [&](const QString& fault, Planted planted, FT_STATUS status) {
                QTest::newRow(qPrintable(name + QStringLiteral(", ") + fault))
                    << at.phase << at.step << at.function << qulonglong(at.ordinal)
                    << uint(at.requested) << planted << uint(status) << qulonglong(healthyCalls);
            };
            for (FT_STATUS status : SweptStatuses()) {
                row(QStringLiteral("status %1").arg(status), Planted::Status, status);
            }
            if (HasCount(at)) {
                row(QStringLiteral("count unwritten"), Planted::CountUnwritten, FT_OK);
            }
            if (MovesBytes(at)) {
                row(QStringLiteral("half the bytes"), Planted::Short, FT_OK);
            }
        }
    }

    void sweep() {
        QFETCH(Phase, phase);
        QFETCH(QString, step);
        QFETCH(SimFunction, function);
        QFETCH(qulonglong, ordinal);
        QFETCH(uint, requested);
        QFETCH(Planted, planted);
        QFETCH(uint, status);
        QFETCH(qulonglong, healthyCalls);
        ++combinations_;
        const Position at{phase, step, function, ordinal, requested};
        // A close failed by the plan does nothing, so the handle still holds the module; the
        // sweep's own not-found close frees it, as a library does after an unplug.
        const FailedClose failedClose =
            status == FT_DEVICE_NOT_FOUND ? FailedClose::LetsModuleGo : FailedClose::HoldsModule;
        const Expected expected =
            planted == Planted::Status
                ? (phase == Phase::Reading ? ReadingFailure(step, function, status)
                                           : ConnectFailure(step, function, status, failedClose))
                : CountFault(at, planted);

        SweepRun run(Plant(at, planted, status));
        run.Play();
        Bench& b = run.bench();
        const uint16_t count = b.sim.Rf().CountForLevel(b.sim.Rf().LevelDbm());

        // The failure event itself.
        Shown event;
        const std::vector<Shown>* runAfter = nullptr;
        switch (phase) {
        case Phase::Connect:
            event = run.connectShown;
            runAfter = &run.firstRun;
            break;
        case Phase::Reconnect:
            event = run.reconnectShown;
            runAfter = &run.secondRun;
            break;
        case Phase::Reading:
            QVERIFY(run.firstRun.size() >= std::size_t(FaultyReading));
            event = run.firstRun[FaultyReading - 1];
            QCOMPARE(run.firstRun.size(),
                     std::size_t(expected.stops ? FaultyReading : ReadingsPerRun));
            runAfter = &run.secondRun;
            break;
        }
        QVERIFY2(event.colour == expected.shown.colour && event.text == expected.shown.text,
                 qPrintable(QStringLiteral("shown %1, expected %2")
                                .arg(Describe(event), Describe(expected.shown))));
        // A green outcome is a working meter: the next run measures all its readings green.
        if (event.colour == StatusColour::Green) {
            QCOMPARE(int(runAfter->size()), ReadingsPerRun);
            for (const Shown& pass : *runAfter) {
                QVERIFY2(pass.colour == StatusColour::Green, qPrintable(Describe(pass)));
            }
        }
        // Every wait stayed within its bound.
        QVERIFY2(run.Calls() <= healthyCalls + BoundedExtraCalls,
                 qPrintable(QStringLiteral("%1 calls").arg(run.Calls())));
        // Nothing but the meter's own interface was ever left open.
        for (int entry : run.OpenEntries()) {
            QCOMPARE(std::size_t(entry), MeterEntry);
        }

        // The next Re-connect on a healthy meter, and green readings again.
        b.Click("cmdOpen");
        const Shown reconnected = run.Showing();
        QVERIFY2(reconnected.colour == StatusColour::Green && reconnected.text == Ok,
                 qPrintable(QStringLiteral("after Re-connect: ") + Describe(reconnected)));
        QVERIFY(b.state.DeviceOpen);
        const std::vector<Shown> recovered = run.Measure(3, nullptr);
        QCOMPARE(int(recovered.size()), 3);
        for (const Shown& pass : recovered) {
            QVERIFY2(pass.colour == StatusColour::Green, qPrintable(Describe(pass)));
        }
        QCOMPARE(run.OpenEntries(), QList<int>{int(MeterEntry)});

        // No count is ever wrong, whatever failed.
        for (const Reading& reading : run.readings) {
            if (reading.status == ReadingStatus::Ok) {
                QCOMPARE(int(reading.count), int(count));
            }
        }
        // One failure event, at most its one box.
        QVERIFY2(b.prompts.texts() == expected.boxes,
                 qPrintable(QStringLiteral("boxes shown: ") + b.prompts.texts().join(u'|')));

        // Closing the window leaves nothing open.
        QVERIFY(b.form.close());
        QCOMPARE(run.OpenEntries(), QList<int>{});
        QCOMPARE(b.prompts.texts(), expected.boxes);
    }
};

QTEST_MAIN(TestFaultSweep)
#include "test_fault_sweep.moc"
