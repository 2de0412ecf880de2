#include "support/MeterBench.h"

#include <QtTest>

using Bytes = std::vector<uint8_t>;
Q_DECLARE_METATYPE(StatusColour)

namespace {

// A simulated library whose every failure comes with the detail set here.
struct DetailedSim : SimulatedD2xx {
    FT_STATUS FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags) override {
        if (denyDescriptions && Flags != FT_LIST_NUMBER_ONLY) {
            return FT_DEVICE_NOT_OPENED;
        }
        return SimulatedD2xx::FT_ListDevices(pArg1, pArg2, Flags);
    }
    D2xxFailureDetail LastFailureDetail() const override { return detail; }
    D2xxFailureDetail detail;
    bool denyDescriptions = false;
};

// What libraries answer for a close that did not succeed.
const FT_STATUS ClosingStatuses[] = {FT_IO_ERROR, FT_DEVICE_NOT_FOUND, FT_INVALID_HANDLE,
                                     FT_DEVICE_NOT_OPENED, FT_OTHER_ERROR};

const QString NoDevices =
    QStringLiteral("No FTDI devices found. Please connect the meter and re-try");
const QString NoMatch =
    QStringLiteral("No DLP2232M A device found. Please re-connect the meter and re-try");

// Prepares one row of the outcome table on a bench whose meter may already be open.
void Arrange(const QString& scenario, MeterBench& b) {
    FaultPlan& faults = b.sim.Faults();
    if (scenario == "close fails") {
        b.OpenMeter();
        faults.FailNextCall(SimFunction::Close, FT_IO_ERROR);
    } else if (scenario == "no devices") {
        b.sim.Devices().SetDescriptions({});
    } else if (scenario == "count fails") {
        faults.FailNextCall(SimFunction::ListDevices, FT_IO_ERROR);
    } else if (scenario == "no match") {
        b.sim.Devices().SetDescriptions({"USB Serial", "dlp2232m a", "DLP2232M A ", "DLP2232M B"});
    } else if (scenario == "listing fails") {
        b.sim.Devices().SetDescriptions({"DLP2232M A"});
        faults.FailCall(SimFunction::ListDevices, 2, FT_DEVICE_NOT_FOUND);
    } else if (scenario == "listing fails, next matches") {
        b.sim.Devices().SetDescriptions({"USB Serial", "DLP2232M A"});
        faults.FailCall(SimFunction::ListDevices, 2, FT_DEVICE_NOT_FOUND);
    } else if (scenario == "open fails") {
        faults.FailNextCall(SimFunction::OpenEx, FT_DEVICE_NOT_OPENED);
    } else if (scenario == "open fails, status 99") {
        faults.FailNextCall(SimFunction::OpenEx, 99);
    } else if (scenario == "first queue status fails") {
        faults.FailCall(SimFunction::GetQueueStatus, 1, FT_IO_ERROR);
    } else if (scenario == "latency timer fails") {
        faults.FailNextCall(SimFunction::SetLatencyTimer, FT_NOT_SUPPORTED);
    } else if (scenario == "reset fails") {
        faults.FailCall(SimFunction::SetBitMode, 1, FT_IO_ERROR);
    } else if (scenario == "MPSSE mode fails") {
        faults.FailCall(SimFunction::SetBitMode, 2, FT_IO_ERROR);
    } else if (scenario == "echo never comes") {
        faults.NeverAnswer(1);
    } else if (scenario == "only 0xFA at first") {
        faults.SplitAnswer(1, 3);
    } else if (scenario == "echo queue status fails") {
        faults.FailCall(SimFunction::GetQueueStatus, 3, FT_IO_ERROR);
    } else if (scenario == "set-up rejected") {
        faults.RejectOpcode(0x85);
    } else if (scenario == "set-up write fails") {
        faults.FailCall(SimFunction::Write, 2, FT_IO_ERROR);
    } else if (scenario == "last queue status fails") {
        faults.FailCall(SimFunction::GetQueueStatus, 4, FT_IO_ERROR);
    }
}

} // namespace

class TestOpenDevice : public QObject {
    Q_OBJECT
private slots:
    void outcomes_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<StatusColour>("colour");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QStringList>("messages");
        const auto red = StatusColour::Red;
        const auto yellow = StatusColour::Yellow;
        QTest::newRow("close fails") << "close fails" << red << "Attempt to close DLP2232M failed."
                                     << true << false << QStringList{"FT_Close - General IO Error"};
        QTest::newRow("no devices")
            << "no devices" << yellow << NoDevices << false << false << QStringList{};
        QTest::newRow("count fails") << "count fails" << yellow << NoDevices << true << false
                                     << QStringList{"GetFTDeviceCount - General IO Error"};
        QTest::newRow("no match") << "no match" << yellow << NoMatch << false << false
                                  << QStringList{};
        QTest::newRow("listing fails") << "listing fails" << yellow << NoMatch << true << false
                                       << QStringList{"GetFTDeviceDescription - Device Not Found"};
        QTest::newRow("listing fails, next matches")
            << "listing fails, next matches" << StatusColour::Green << "OK" << true << true
            << QStringList{"GetFTDeviceDescription - Device Not Found"};
        QTest::newRow("open fails")
            << "open fails" << red << "The open for the meter did not complete successfully."
            << true << false << QStringList{"Open_USB_Device_By_Description - Device Not Opened"};
        QTest::newRow("status outside the table gives an empty message")
            << "open fails, status 99" << red
            << "The open for the meter did not complete successfully." << true << false
            << QStringList{""};
        QTest::newRow("first queue status fails")
            << "first queue status fails" << red
            << "Get USB Device QueuStatus command failed in procedure OpenDevice" << true << false
            << QStringList{"FT_GetQueueStatus - General IO Error"};
        QTest::newRow("latency timer fails")
            << "latency timer fails" << red << "Set USB Device Latency Timer failed" << true << true
            << QStringList{};
        QTest::newRow("reset fails")
            << "reset fails" << red << "Device reset failed in procedure OpenDevice." << true
            << true << QStringList{};
        QTest::newRow("MPSSE mode fails")
            << "MPSSE mode fails" << red << "Set to MPSSE mode failed in procedure OpenDevice."
            << true << true << QStringList{};
        const QString noSync = QStringLiteral(
            "Unable to synchronise the MPSSE write/read cycle in procedure OpenDevice.");
        QTest::newRow("echo never comes")
            << "echo never comes" << red << noSync << true << true << QStringList{};
        QTest::newRow("only 0xFA at first")
            << "only 0xFA at first" << red << noSync << true << true << QStringList{};
        QTest::newRow("echo queue status fails")
            << "echo queue status fails" << red << noSync << true << true
            << QStringList{"FT_GetQueueStatus - General IO Error"};
        const QString badCommand =
            QStringLiteral("Possible bad command detected in procedure OpenDevice.");
        QTest::newRow("set-up rejected")
            << "set-up rejected" << yellow << badCommand << false << true << QStringList{};
        QTest::newRow("last queue status fails")
            << "last queue status fails" << yellow << badCommand << true << true
            << QStringList{"FT_GetQueueStatus - General IO Error"};
        QTest::newRow("set-up write fails")
            << "set-up write fails" << StatusColour::Green << "OK" << true << true
            << QStringList{"FT-Write - General IO Error"};
        QTest::newRow("success") << "success" << StatusColour::Green << "OK" << false << true
                                 << QStringList{};
    }
    void outcomes() {
        QFETCH(QString, scenario);
        QFETCH(StatusColour, colour);
        QFETCH(QString, status);
        QFETCH(bool, stop);
        QFETCH(bool, open);
        QFETCH(QStringList, messages);
        MeterBench b;
        Arrange(scenario, b);
        b.link.OpenDevice();
        QCOMPARE(b.view.colour, colour);
        QCOMPARE(b.view.status, status);
        QCOMPARE(b.state.StopRequested, stop);
        QCOMPARE(b.state.DeviceOpen, open);
        QCOMPARE(b.prompts.texts(), messages);
        for (const auto& shown : b.prompts.shown) {
            QCOMPARE(shown.buttons, PromptButtons::Ok);
            QCOMPARE(shown.icon, PromptIcon::None);
        }
    }

    void findsTheMeterAtAnyIndex_data() {
        QTest::addColumn<int>("index");
        QTest::newRow("first") << 0;
        QTest::newRow("third") << 2;
    }
    void findsTheMeterAtAnyIndex() {
        QFETCH(int, index);
        MeterBench b;
        std::vector<std::string> list{"USB Serial", "DLP2232M B", "FT232R"};
        list.insert(list.begin() + index, "DLP2232M A");
        b.sim.Devices().SetDescriptions(list);
        b.link.OpenDevice();
        QCOMPARE(b.view.status, QStringLiteral("OK"));
        const auto lists = b.sim.Trace().CallsOf(SimFunction::ListDevices);
        QCOMPARE(int(lists.size()), 1 + index + 1);
        const auto opens = b.sim.Trace().CallsOf(SimFunction::OpenEx);
        QCOMPARE(opens.size(), size_t(1));
        QCOMPARE(opens[0].description, std::string("DLP2232M A"));
    }

    void setUpBytesAreExact() {
        MeterBench b;
        b.link.OpenDevice();
        QCOMPARE(b.Written(), (Bytes{0xAA, 0x80, 0x08, 0x0B, 0x86, 0x0F, 0x00, 0x85}));
        QCOMPARE(b.link.ChannelState().PortLowValue, uint8_t(8));
        QCOMPARE(b.link.ChannelState().OutputCount, 0);
        const auto latency = b.sim.Trace().CallsOf(SimFunction::SetLatencyTimer);
        QCOMPARE(latency.at(0).latencyMs, uint8_t(16));
        const auto modes = b.sim.Trace().CallsOf(SimFunction::SetBitMode);
        QCOMPARE(modes.size(), size_t(2));
        QCOMPARE(modes[0].mode, uint8_t(0));
        QCOMPARE(modes[1].mode, uint8_t(2));
    }

    void drainReadsInBufferSizedChunks() {
        MeterBench b;
        // 2500 bytes wait when the synchronisation starts (its first queue-status call).
        b.sim.Faults().LeaveStrayBytes(SimFunction::GetQueueStatus, 2, Bytes(2500, 0x55));
        b.link.OpenDevice();
        std::vector<DWORD> asked;
        for (const SimCall& call : b.sim.Trace().CallsOf(SimFunction::Read)) {
            asked.push_back(call.requested);
        }
        QCOMPARE(asked, (std::vector<DWORD>{1024, 1024, 452, 2}));
        QCOMPARE(b.view.status, QStringLiteral("OK"));
    }

    // The engine's 0xFA 0xAA answer proves the channel wherever it stands among the bytes read:
    // a stray byte may come before or after it. A 0xFA without the 0xAA proves nothing.
    void echoAmongStrayBytes_data() {
        QTest::addColumn<Bytes>("strayBefore");
        QTest::addColumn<Bytes>("strayAfter");
        QTest::addColumn<bool>("echoed");
        QTest::addColumn<bool>("synced");
        QTest::newRow("one stray byte before") << Bytes{0x55} << Bytes{} << true << true;
        QTest::newRow("three stray bytes before")
            << Bytes{0x00, 0xFA, 0x55} << Bytes{} << true << true;
        QTest::newRow("a stray byte after") << Bytes{} << Bytes{0x55} << true << true;
        QTest::newRow("0xFA alone among strays")
            << Bytes{0x55, 0xFA} << Bytes{0x55} << false << false;
    }
    void echoAmongStrayBytes() {
        QFETCH(Bytes, strayBefore);
        QFETCH(Bytes, strayAfter);
        QFETCH(bool, echoed);
        QFETCH(bool, synced);
        MeterBench b;
        FaultPlan& faults = b.sim.Faults();
        // The probe is the first write; its echo is awaited by the third queue-status call,
        // after the first of the connection and the one before the drain.
        faults.LeaveStrayBytes(SimFunction::Write, 1, strayBefore);
        faults.LeaveStrayBytes(SimFunction::GetQueueStatus, 3, strayAfter);
        if (!echoed) {
            faults.NeverAnswer(1);
        }
        b.link.OpenDevice();
        const std::vector<SimCall> reads = b.sim.Trace().CallsOf(SimFunction::Read);
        QVERIFY(!reads.empty());
        Bytes expectedRead = strayBefore;
        if (echoed) {
            expectedRead.insert(expectedRead.end(), {0xFA, 0xAA});
        }
        expectedRead.insert(expectedRead.end(), strayAfter.begin(), strayAfter.end());
        QCOMPARE(reads.front().read, expectedRead);
        QCOMPARE(b.view.status,
                 synced ? QStringLiteral("OK")
                        : QStringLiteral("Unable to synchronise the MPSSE write/read cycle in "
                                         "procedure OpenDevice."));
        QCOMPARE(b.view.colour, synced ? StatusColour::Green : StatusColour::Red);
        QVERIFY(b.prompts.shown.isEmpty());
    }

    void reconnectOnAHealthyMeter() {
        MeterBench b;
        b.link.OpenDevice();
        b.link.OpenDevice();
        QCOMPARE(b.view.colour, StatusColour::Green);
        QCOMPARE(b.view.status, QStringLiteral("OK"));
        QVERIFY(b.state.DeviceOpen);
        QCOMPARE(b.sim.Trace().CountOf(SimFunction::Close), size_t(1));
        QCOMPARE(b.sim.Trace().CountOf(SimFunction::OpenEx), size_t(2));
    }

    // A module that refused to close still holds its handle: the next Re-connect closes it
    // first, quietly, so that the open succeeds. Should that close fail again, the open is
    // refused, and the Re-connect after tries once more.
    void failedCloseIsMadeUpOnTheNextReconnect_data() {
        QTest::addColumn<int>("failedCloses");
        QTest::addColumn<QStringList>("messages");
        const QString closeFailed = QStringLiteral("FT_Close - General IO Error");
        QTest::newRow("close fails once") << 1 << QStringList{closeFailed};
        QTest::newRow("the close after fails too")
            << 2 << QStringList{closeFailed, "Open_USB_Device_By_Description - Device Not Opened"};
    }
    void failedCloseIsMadeUpOnTheNextReconnect() {
        QFETCH(int, failedCloses);
        QFETCH(QStringList, messages);
        MeterBench b;
        b.OpenMeter();
        for (int close = 1; close <= failedCloses; ++close) {
            b.sim.Faults().FailCall(SimFunction::Close, uint64_t(close), FT_IO_ERROR);
        }
        b.link.OpenDevice();
        QCOMPARE(b.view.status, QStringLiteral("Attempt to close DLP2232M failed."));
        QVERIFY(!b.state.DeviceOpen);
        QVERIFY(b.sim.Devices().IsOpen(0));
        for (int attempt = 1; attempt < failedCloses; ++attempt) {
            b.link.OpenDevice();
            QCOMPARE(b.view.colour, StatusColour::Red);
            QVERIFY(!b.state.DeviceOpen);
        }
        b.link.OpenDevice();
        QCOMPARE(b.view.colour, StatusColour::Green);
        QCOMPARE(b.view.status, QStringLiteral("OK"));
        QVERIFY(b.state.DeviceOpen);
        QCOMPARE(b.prompts.texts(), messages);
        QCOMPARE(b.sim.Trace().CountOf(SimFunction::Close), size_t(failedCloses + 1));
        // Closing the new handle leaves nothing open.
        QCOMPARE(b.link.CloseDevice(), FT_STATUS(FT_OK));
        QVERIFY(!b.sim.Devices().IsOpen(0));
    }

    // A module that fails its first queue status is closed again at once, so the next
    // Re-connect opens it and nothing stays open.
    void failedFirstQueueStatusClosesTheModule() {
        MeterBench b;
        b.sim.Faults().FailCall(SimFunction::GetQueueStatus, 1, FT_IO_ERROR);
        b.link.OpenDevice();
        QVERIFY(!b.state.DeviceOpen);
        QCOMPARE(b.sim.Trace().CountOf(SimFunction::Close), size_t(1));
        QVERIFY(!b.sim.Devices().IsOpen(0));
        b.link.OpenDevice();
        QVERIFY(b.state.DeviceOpen);
        QCOMPARE(b.view.status, QStringLiteral("OK"));
    }

    // Unplugged during a run and plugged back: the old handle's device is gone, so its failed
    // close does not stop the same Re-connect from opening the module again.
    void reconnectAfterReplug() {
        MeterBench b;
        b.OpenMeter();
        b.sim.Devices().SetModuleAttached(false);
        QCOMPARE(b.link.TakeReading().status, ReadingStatus::Failed);
        b.sim.Devices().SetModuleAttached(true);
        b.prompts.shown.clear();
        b.link.OpenDevice();
        QCOMPARE(b.view.colour, StatusColour::Green);
        QCOMPARE(b.view.status, QStringLiteral("OK"));
        QVERIFY(b.state.DeviceOpen);
        QVERIFY(b.prompts.shown.isEmpty());
    }

    // Libraries answer differently for closing a handle whose module was unplugged. Whatever
    // the answer, the module plugged back in is free to open, and one Re-connect opens it.
    void reconnectAfterReplugWhateverTheCloseAnswers_data() {
        QTest::addColumn<uint>("closeStatus");
        for (const FT_STATUS status : ClosingStatuses) {
            QTest::addRow("close answers %u", status) << uint(status);
        }
    }
    void reconnectAfterReplugWhateverTheCloseAnswers() {
        QFETCH(uint, closeStatus);
        MeterBench b;
        b.OpenMeter();
        b.sim.Devices().SetModuleAttached(false);
        QCOMPARE(b.link.TakeReading().status, ReadingStatus::Failed);
        b.sim.Devices().SetModuleAttached(true);
        b.prompts.shown.clear();
        b.state.StopRequested = false;
        b.sim.Faults().FailNextCall(SimFunction::Close, closeStatus);
        b.link.OpenDevice();
        QCOMPARE(b.view.colour, StatusColour::Green);
        QCOMPARE(b.view.status, QStringLiteral("OK"));
        QVERIFY(b.state.DeviceOpen);
        QVERIFY(!b.state.StopRequested);
        QVERIFY(b.prompts.shown.isEmpty());
        const ReadingOutcome reading = b.link.TakeReading();
        QCOMPARE(reading.status, ReadingStatus::Ok);
        QCOMPARE(reading.count, b.sim.Rf().CountForLevel(b.sim.Rf().LevelDbm()));
        QCOMPARE(b.link.CloseDevice(), FT_STATUS(FT_OK));
        QVERIFY(!b.sim.Devices().IsOpen(0));
    }

    // A close that fails while the module is still there leaves our handle holding it: the
    // open is refused, and the close's failure is what the user learns, whatever its status.
    // The next Re-connect closes the old handle first and opens the module.
    void closeRefusedWhileTheHandleHoldsTheModule_data() {
        QTest::addColumn<uint>("closeStatus");
        for (const FT_STATUS status : ClosingStatuses) {
            QTest::addRow("close answers %u", status) << uint(status);
        }
    }
    void closeRefusedWhileTheHandleHoldsTheModule() {
        QFETCH(uint, closeStatus);
        MeterBench b;
        b.OpenMeter();
        b.sim.Faults().FailNextCall(SimFunction::Close, closeStatus);
        b.link.OpenDevice();
        QCOMPARE(b.view.colour, StatusColour::Red);
        QCOMPARE(b.view.status, QStringLiteral("Attempt to close DLP2232M failed."));
        QVERIFY(b.state.StopRequested);
        QVERIFY(!b.state.DeviceOpen);
        QVERIFY(b.sim.Devices().IsOpen(0));
        QCOMPARE(b.prompts.texts(),
                 QStringList{QStringLiteral("FT_Close") + MeterLink::StatusText(closeStatus)});
        b.link.OpenDevice();
        QCOMPARE(b.view.colour, StatusColour::Green);
        QVERIFY(b.state.DeviceOpen);
        QCOMPARE(b.prompts.shown.size(), 1);
    }

    void descriptionBuffer() {
        // A library that fills the whole buffer and leaves out the NUL.
        struct Unterminated : SimulatedD2xx {
            FT_STATUS FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags) override {
                if (Flags == FT_LIST_NUMBER_ONLY) {
                    return SimulatedD2xx::FT_ListDevices(pArg1, pArg2, Flags);
                }
                std::fill_n(static_cast<char*>(pArg2), MeterChannel::DescriptionSize, 'x');
                return FT_OK;
            }
        } sim;
        MeterBench b;
        MeterLink link(b.state, sim, b.view, b.prompts, b.clock);
        QCOMPARE(link.GetFTDeviceDescription(0),
                 QString(MeterChannel::DescriptionSize, QLatin1Char('x')));
        b.link.StoreDescription(QString(200, QLatin1Char('y')));
        QCOMPARE(b.link.TrimDescription().size(), MeterChannel::DescriptionSize - 1);
        b.link.StoreDescription(QStringLiteral("DLP2232M A"));
        QCOMPARE(b.link.TrimDescription(), QStringLiteral("DLP2232M A"));
    }

    // An adapter that knows why a call failed (a module the user may not open) says so in the
    // report, after the status text.
    void reportCarriesTheAdaptersDetail() {
        DetailedSim sim;
        sim.detail = {QStringLiteral("Install the rule."), false};
        MeterBench b;
        MeterLink link(b.state, sim, b.view, b.prompts, b.clock);
        sim.Faults().FailNextCall(SimFunction::OpenEx, FT_DEVICE_NOT_OPENED);
        link.OpenDevice();
        QCOMPARE(b.prompts.texts(),
                 QStringList{"Open_USB_Device_By_Description - Device Not Opened\n\nInstall the "
                             "rule."});
        QCOMPARE(b.view.statusHistory.first(),
                 QStringLiteral("Open_USB_Device_By_Description - Device Not Opened"));
    }

    // A module this user may not open: its hint comes once per connection attempt, however many
    // of its interfaces are listed, and the status line says the module is there.
    void accessDenied_data() {
        QTest::addColumn<QString>("failing");
        QTest::newRow("listing both interfaces") << "listing";
        QTest::newRow("opening") << "open";
    }
    void accessDenied() {
        QFETCH(QString, failing);
        DetailedSim sim;
        sim.detail = {QStringLiteral("Install the rule."), true};
        MeterBench b;
        MeterLink link(b.state, sim, b.view, b.prompts, b.clock);
        if (failing == "listing") {
            sim.denyDescriptions = true;
        } else {
            sim.Faults().FailCall(SimFunction::OpenEx, 1, FT_DEVICE_NOT_OPENED, true);
        }
        for (int attempt = 1; attempt <= 2; ++attempt) {
            link.OpenDevice();
            QCOMPARE(int(b.prompts.shown.size()), attempt);
            QVERIFY(b.prompts.shown.last().text.endsWith(QStringLiteral("Install the rule.")));
            QCOMPARE(b.view.colour, StatusColour::Yellow);
            QCOMPARE(b.view.status, MeterLink::AccessDeniedText);
            QVERIFY(!b.state.DeviceOpen);
        }
    }

    // An adapter that lists each interface of a module apart fails alike for each when the
    // module cannot be read: its reason comes once. Without a reason, each failed index brings
    // its own box.
    void listingFailuresOfOneModule_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("boxes");
        QTest::newRow("with the adapter's reason")
            << "The module's strings could not be read." << 1;
        QTest::newRow("status only") << "" << 2;
    }
    void listingFailuresOfOneModule() {
        QFETCH(QString, reason);
        QFETCH(int, boxes);
        DetailedSim sim;
        sim.detail = {reason, false};
        sim.denyDescriptions = true;
        MeterBench b;
        MeterLink link(b.state, sim, b.view, b.prompts, b.clock);
        for (int attempt = 1; attempt <= 2; ++attempt) {
            link.OpenDevice();
            QCOMPARE(b.view.colour, StatusColour::Yellow);
            QCOMPARE(b.view.status, NoMatch);
            QCOMPARE(int(b.prompts.shown.size()), attempt * boxes);
            QVERIFY(b.prompts.shown.last().text.startsWith(
                QStringLiteral("GetFTDeviceDescription - Device Not Opened")));
            QVERIFY(b.prompts.shown.last().text.endsWith(reason));
        }
    }

    // A description the library fills to its limit is still read within the buffer.
    void longestDescriptionIsListed() {
        MeterBench b;
        const std::string longest(63, 'L');
        b.sim.Devices().SetDescriptions({longest});
        QCOMPARE(b.link.GetFTDeviceCount(), 1);
        QCOMPARE(b.link.GetFTDeviceDescription(0), QString::fromStdString(longest));
    }
};

QTEST_MAIN(TestOpenDevice)
#include "test_open_device.moc"
