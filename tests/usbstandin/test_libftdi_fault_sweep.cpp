// Every libusb call of connecting, of one conversion cycle and of re-connecting fails in turn with
// libusb's own errors, or moves only half its bytes, under Debian's real libftdi1 and the libftdi1
// backend, with the stand-in libusb and the simulated module below. The call positions come from
// the libusb calls of a healthy run. The first backend call that fails must end as the meter link
// documents for that call, with at most one box for each thing the user did, no handle left open,
// and the next Re-connect on a healthy module must bring green readings again.

#include "FindUsbStandin.h"
#include "LibFtdiBench.h"
#include "sim/SimClock.h"
#include "support/MeterOutcomes.h"

#include <libusb-1.0/libusb.h>

#include <QElapsedTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>

using namespace outcomes;

namespace {

// The libftdi1 backend, with every call of the meter link recorded as the simulated driver
// records its own: which function, what it carried, what it answered.
class RecordingLibFtdi : public LibFtdiD2xx {
public:
    struct Call {
        SimCall call;
        bool accessDenied = false;
    };

    FT_STATUS FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags) override {
        const FT_STATUS status = LibFtdiD2xx::FT_ListDevices(pArg1, pArg2, Flags);
        SimCall call{.function = SimFunction::ListDevices, .flags = Flags};
        if (status == FT_OK && Flags != FT_LIST_NUMBER_ONLY) {
            call.description = static_cast<const char*>(pArg2);
        }
        return Record(std::move(call), status);
    }
    FT_STATUS FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle) override {
        const FT_STATUS status = LibFtdiD2xx::FT_OpenEx(pArg1, Flags, pHandle);
        return Record({.function = SimFunction::OpenEx,
                       .flags = Flags,
                       .description = static_cast<const char*>(pArg1)},
                      status);
    }
    FT_STATUS FT_Close(FT_HANDLE ftHandle) override {
        return Record({.function = SimFunction::Close}, LibFtdiD2xx::FT_Close(ftHandle));
    }
    FT_STATUS FT_GetQueueStatus(FT_HANDLE ftHandle, DWORD* waiting) override {
        return Record({.function = SimFunction::GetQueueStatus},
                      LibFtdiD2xx::FT_GetQueueStatus(ftHandle, waiting));
    }
    FT_STATUS FT_Read(FT_HANDLE ftHandle, void* buffer, DWORD wanted, DWORD* got) override {
        return Record({.function = SimFunction::Read, .requested = wanted},
                      LibFtdiD2xx::FT_Read(ftHandle, buffer, wanted, got));
    }
    FT_STATUS FT_Write(FT_HANDLE ftHandle, void* buffer, DWORD count, DWORD* written) override {
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        SimCall call{.function = SimFunction::Write, .requested = count};
        call.written.assign(bytes, bytes + count);
        return Record(std::move(call), LibFtdiD2xx::FT_Write(ftHandle, buffer, count, written));
    }
    FT_STATUS FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR ucTimer) override {
        return Record({.function = SimFunction::SetLatencyTimer, .latencyMs = ucTimer},
                      LibFtdiD2xx::FT_SetLatencyTimer(ftHandle, ucTimer));
    }
    FT_STATUS FT_SetBitMode(FT_HANDLE ftHandle, UCHAR ucMask, UCHAR ucMode) override {
        return Record({.function = SimFunction::SetBitMode, .mask = ucMask, .mode = ucMode},
                      LibFtdiD2xx::FT_SetBitMode(ftHandle, ucMask, ucMode));
    }

    std::vector<Call> calls;

private:
    FT_STATUS Record(SimCall call, FT_STATUS status) {
        call.status = status;
        calls.push_back({std::move(call), status != FT_OK && LastFailureDetail().accessDenied});
        return status;
    }
};

// Keeps the module's latency timer from ever running out, so that transfers come back only with
// data and a run's libusb calls are the same every time.
class StillClock : public SimClock {
public:
    SimTime Now() override { return {}; }
};

constexpr int ReadingsPerRun = 20;
// The conversion cycle whose calls fail, in the first run: one with readings before it.
constexpr int FaultyReading = 3;
const std::string Meter = "DLP2232M A";

// One thing the user did (connect, one reading of a run): the backend calls and libusb calls it
// made, the lamp and status line after it, and the boxes it showed.
struct Action {
    Phase phase = Phase::Connect;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t usbBegin = 0;
    std::size_t usbEnd = 0;
    Shown shown;
    QStringList boxes;
};

// Connect, measure, Re-connect, measure again on a fresh backend over the stand-in's module.
class LibFtdiRun {
public:
    explicit LibFtdiRun(UsbStandinControl& usb) : bench_(usb) {}

    void Play() {
        Connect(Phase::Connect);
        Measure(ReadingsPerRun);
        Connect(Phase::Reconnect);
        Measure(ReadingsPerRun);
    }
    void Connect(Phase phase) {
        Act(phase, [this] { bench_.link.OpenDevice(); });
    }
    // Takes readings as the measuring loop does: only from an open meter, until one stops it.
    void Measure(int count) {
        if (!bench_.state.DeviceOpen) {
            return;
        }
        bench_.state.StopRequested = false;
        for (int reading = 0; reading < count && !bench_.state.StopRequested; ++reading) {
            Act(Phase::Reading, [this] { outcomes.push_back(bench_.link.TakeReading()); });
        }
    }

    LibFtdiBenchOn<RecordingLibFtdi>& bench() { return bench_; }
    const std::vector<RecordingLibFtdi::Call>& Calls() { return bench_.library.calls; }

    std::vector<Action> actions;
    std::vector<ReadingOutcome> outcomes;

private:
    void Act(Phase phase, const std::function<void()>& act) {
        Action action{phase, Calls().size(), 0, bench_.usb.UsbCalls().size(), 0, {}, {}};
        const qsizetype boxesBefore = bench_.prompts.shown.size();
        act();
        action.end = Calls().size();
        action.usbEnd = bench_.usb.UsbCalls().size();
        action.shown = {bench_.view.colour, bench_.view.status};
        action.boxes = bench_.prompts.texts().mid(boxesBefore);
        actions.push_back(std::move(action));
    }

    LibFtdiBenchOn<RecordingLibFtdi> bench_;
};

// One libusb call of the healthy run.
struct UsbPosition {
    Phase phase = Phase::Connect;
    std::size_t call = 0; // counting from 1, as the stand-in plans
    QString name;
};

std::vector<UsbPosition> PositionsOf(const LibFtdiRun& healthy,
                                     const std::vector<std::string>& usbCalls) {
    std::vector<UsbPosition> positions;
    const auto take = [&](const Action& action) {
        for (std::size_t at = action.usbBegin; at < action.usbEnd; ++at) {
            positions.push_back({action.phase, at + 1, QString::fromStdString(usbCalls[at])});
        }
    };
    const std::vector<Action>& actions = healthy.actions;
    take(actions.at(0));
    take(actions.at(FaultyReading));
    take(actions.at(1 + ReadingsPerRun));
    return positions;
}

bool MovesBytes(const QString& name) {
    return name == QStringLiteral("libusb_control_transfer in") ||
           name.startsWith(QStringLiteral("libusb_bulk_transfer")) ||
           name == QStringLiteral("transfer completion");
}

const std::vector<std::pair<int, const char*>> UsbErrors{
    {LIBUSB_ERROR_TIMEOUT, "LIBUSB_ERROR_TIMEOUT"},
    {LIBUSB_ERROR_NO_DEVICE, "LIBUSB_ERROR_NO_DEVICE"},
    {LIBUSB_ERROR_PIPE, "LIBUSB_ERROR_PIPE"},
    {LIBUSB_ERROR_ACCESS, "LIBUSB_ERROR_ACCESS"},
    {LIBUSB_ERROR_BUSY, "LIBUSB_ERROR_BUSY"},
    {LIBUSB_ERROR_IO, "LIBUSB_ERROR_IO"},
};

// No error code: the call moves half its bytes.
constexpr int HalfTheBytes = 0;

// The documented end of the action whose backend call `failed` went wrong first. Its step is
// named from the same call of the healthy run, since everything up to it went as there.
Expected DocumentedEnd(const Action& action, const std::vector<SimCall>& healthyCalls,
                       const RecordingLibFtdi::Call& failed, std::size_t offset) {
    StepNames names(Meter);
    QString step;
    for (std::size_t at = 0; at <= offset && at < healthyCalls.size(); ++at) {
        step = names.Next(healthyCalls[at]);
    }
    const SimCall& call = failed.call;
    if (action.phase == Phase::Reading) {
        return ReadingFailure(step, call.function, call.status);
    }
    // A module this user may not open says so, with its hint, instead.
    if (failed.accessDenied &&
        (call.function == SimFunction::ListDevices || call.function == SimFunction::OpenEx)) {
        return {{StatusColour::Yellow, MeterLink::AccessDeniedText},
                {ReportLabel(call.function, step) + MeterLink::StatusText(call.status)}};
    }
    // libftdi's close lets the interface go whatever fails on the way.
    return ConnectFailure(step, call.function, call.status, FailedClose::LetsModuleGo);
}

QString BoxMismatch(const QStringList& shown, const QStringList& expected) {
    if (shown.size() != expected.size()) {
        return QStringLiteral("boxes: ") + shown.join(u'|');
    }
    for (qsizetype box = 0; box < shown.size(); ++box) {
        if (!shown[box].startsWith(expected[box])) {
            return QStringLiteral("box \"%1\", expected \"%2\"").arg(shown[box], expected[box]);
        }
    }
    return {};
}

} // namespace

class TestLibFtdiFaultSweep : public QObject {
    Q_OBJECT

    UsbStandinControl* usb_ = nullptr;
    StillClock still_;
    int combinations_ = 0;
    QElapsedTimer elapsed_;
    // The backend calls of each action of the healthy run.
    std::vector<std::vector<SimCall>> healthyCalls_;

    void FreshModule() {
        usb_->Reset();
        usb_->Meter().Link().SetClock(&still_);
    }

private slots:
    void initTestCase() {
        usb_ = FindUsbStandin();
        QVERIFY2(usb_ != nullptr, "libusb-1.0.so.0 is not the stand-in: run this test through "
                                  "ctest, which puts the stand-in's folder first in "
                                  "LD_LIBRARY_PATH");
        elapsed_.start();
    }
    void cleanupTestCase() {
        qInfo("fault sweep through libftdi1 and the stand-in libusb: %d combinations in %lld ms",
              combinations_, static_cast<long long>(elapsed_.elapsed()));
    }

    void sweep_data() {
        QTest::addColumn<qulonglong>("call");
        QTest::addColumn<QString>("function");
        QTest::addColumn<int>("error");
        FreshModule();
        std::vector<UsbPosition> positions;
        {
            LibFtdiRun healthy(*usb_);
            healthy.Play();
            QCOMPARE(int(healthy.actions.size()), 2 + 2 * ReadingsPerRun);
            positions = PositionsOf(healthy, usb_->UsbCalls());
            healthyCalls_.clear();
            for (const Action& action : healthy.actions) {
                std::vector<SimCall>& calls = healthyCalls_.emplace_back();
                for (std::size_t at = action.begin; at < action.end; ++at) {
                    calls.push_back(healthy.Calls()[at].call);
                }
            }
        }
        QVERIFY(!positions.empty());
        QHash<QString, int> seen;
        for (const UsbPosition& at : positions) {
            const QString name = QStringLiteral("%1: %2 #%3 (call %4)")
                                     .arg(QLatin1String(PhaseName(at.phase)), at.name)
                                     .arg(++seen[QLatin1String(PhaseName(at.phase)) + at.name])
                                     .arg(at.call);
            for (const auto& [code, text] : UsbErrors) {
                QTest::newRow(qPrintable(name + QStringLiteral(", ") + QLatin1String(text)))
                    << qulonglong(at.call) << at.name << code;
            }
            if (MovesBytes(at.name)) {
                QTest::newRow(qPrintable(name + QStringLiteral(", half the bytes")))
                    << qulonglong(at.call) << at.name << HalfTheBytes;
            }
        }
    }

    void sweep() {
        QFETCH(qulonglong, call);
        QFETCH(QString, function);
        QFETCH(int, error);
        ++combinations_;
        FreshModule();
        if (error == HalfTheBytes) {
            usb_->HalveUsbCall(call);
        } else {
            usb_->FailUsbCall(call, error);
        }
        auto run = std::make_unique<LibFtdiRun>(*usb_);
        run->Play();
        auto& b = run->bench();
        const uint16_t count = b.Meter().Rf().CountForLevel(b.Meter().Rf().LevelDbm());
        QVERIFY2(usb_->UsbCalls().size() >= call, "the planned call was never made");

        // The first backend call that failed, and the user's action it belongs to.
        const auto& calls = run->Calls();
        std::size_t failed = 0;
        while (failed < calls.size() && calls[failed].call.status == FT_OK) {
            ++failed;
        }
        bool eventSeen = false;
        for (std::size_t index = 0; index < run->actions.size(); ++index) {
            const Action& action = run->actions[index];
            const bool failedHere = failed >= action.begin && failed < action.end;
            const bool healthy = action.shown.colour == StatusColour::Green &&
                                 action.shown.text == Ok && action.boxes.isEmpty();
            if (!eventSeen && !failedHere && !healthy) {
                // libftdi passes over a module it cannot read while listing: no call fails, and
                // no module is found.
                eventSeen = true;
                QVERIFY2(action.phase != Phase::Reading && action.boxes.isEmpty() &&
                             action.shown.colour == StatusColour::Yellow &&
                             (action.shown.text == NoDevices || action.shown.text == NoMatch),
                         qPrintable(QStringLiteral("with no failed call: ") +
                                    Describe(action.shown) + QStringLiteral(" ") +
                                    action.boxes.join(u'|')));
                continue;
            }
            if (!eventSeen && !failedHere) {
                continue;
            }
            if (failedHere && !eventSeen) {
                eventSeen = true;
                QVERIFY(index < healthyCalls_.size());
                const Expected expected = DocumentedEnd(action, healthyCalls_[index], calls[failed],
                                                        failed - action.begin);
                QVERIFY2(action.shown.colour == expected.shown.colour &&
                             action.shown.text == expected.shown.text,
                         qPrintable(QStringLiteral("shown %1, expected %2 after %3 failed")
                                        .arg(Describe(action.shown), Describe(expected.shown),
                                             QLatin1String(
                                                 SimFunctionName(calls[failed].call.function)))));
                const QString mismatch = BoxMismatch(action.boxes, expected.boxes);
                QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
                continue;
            }
            // A session left broken fails again when used: one box at most each time.
            QVERIFY2(action.boxes.size() <= 1, qPrintable(action.boxes.join(u'|')));
        }

        // The next Re-connect on a healthy module, and green readings again.
        run->Connect(Phase::Reconnect);
        QVERIFY2(run->actions.back().shown.colour == StatusColour::Green &&
                     run->actions.back().shown.text == Ok,
                 qPrintable(QStringLiteral("after Re-connect: ") +
                            Describe(run->actions.back().shown) + QStringLiteral(" ") +
                            run->actions.back().boxes.join(u'|')));
        QVERIFY(run->actions.back().boxes.size() <= 1);
        QVERIFY(b.state.DeviceOpen);
        const std::size_t before = run->actions.size();
        run->Measure(3);
        QCOMPARE(run->actions.size(), before + 3);
        for (std::size_t at = before; at < run->actions.size(); ++at) {
            QVERIFY2(run->actions[at].shown.colour == StatusColour::Green,
                     qPrintable(Describe(run->actions[at].shown)));
        }
        // No count is ever wrong, whatever failed.
        for (const ReadingOutcome& outcome : run->outcomes) {
            if (outcome.Ok()) {
                QCOMPARE(int(outcome.count), int(count));
            }
        }

        // Closing leaves nothing open and no transfer behind.
        QCOMPARE(b.link.CloseDevice(), FT_STATUS(FT_OK));
        run.reset();
        for (std::size_t entry = 0; entry < usb_->Meter().Devices().Devices().size(); ++entry) {
            QVERIFY2(!usb_->Meter().Devices().IsOpen(entry),
                     qPrintable(QStringLiteral("entry %1 left open").arg(entry)));
        }
        // Only reads that would not be cancelled are still pending at the close.
        if (!function.startsWith(QStringLiteral("libusb_cancel_transfer"))) {
            QCOMPARE(usb_->TransfersDroppedAtClose(), std::size_t(0));
        }
    }
};

QTEST_GUILESS_MAIN(TestLibFtdiFaultSweep)
#include "test_libftdi_fault_sweep.moc"
