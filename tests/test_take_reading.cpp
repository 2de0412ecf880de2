#include "support/MeterBench.h"

#include <QtTest>

#include <algorithm>

using Bytes = std::vector<uint8_t>;
Q_DECLARE_METATYPE(StatusColour)

namespace {

const QString NoReadingText =
    QStringLiteral("No reading received - please check the ADC power is turned on.");
const QString PollFailedText =
    QStringLiteral("Get USB device queue status failed in procedureTakeReading.");
const QString ResultFailedText =
    QStringLiteral("Get USB device queue status failed while waiting to read an ADC conversion.");
const QString StartBadCommandText =
    QStringLiteral("Possible bad command detected in procedure TakeReading when initiating an ADC "
                   "conversion.");

// The simulated meter, with the two result bytes of the next reads replaced, to feed the decoder
// bytes the ADC itself never sends.
class PatchedResultD2xx : public SimulatedD2xx {
public:
    FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, DWORD wanted, DWORD* got) override {
        const FT_STATUS status = SimulatedD2xx::FT_Read(handle, buffer, wanted, got);
        if (patch && *got == 2) {
            std::copy(patch->begin(), patch->end(), static_cast<uint8_t*>(buffer));
        }
        return status;
    }
    std::optional<Bytes> patch;
};

// The simulated meter, with one read that hands over nothing although bytes wait.
class EmptyReadD2xx : public SimulatedD2xx {
public:
    FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, DWORD wanted, DWORD* got) override {
        ++reads;
        return SimulatedD2xx::FT_Read(handle, buffer, reads == emptyRead ? 0 : wanted, got);
    }
    uint64_t reads = 0;
    uint64_t emptyRead = 0;
};

int Polls(MeterBench& b) {
    const Bytes w = b.Written();
    int polls = 0;
    for (size_t i = 0; i + 1 < w.size(); ++i) {
        polls += (w[i] == 0x81 && w[i + 1] == 0x87) ? 1 : 0;
    }
    return polls;
}

} // namespace

class TestTakeReading : public QObject {
    Q_OBJECT
private slots:
    void countsThroughTheAdc_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("1") << 1;
        QTest::newRow("2048") << 2048;
        QTest::newRow("2556") << 2556;
        QTest::newRow("4095") << 4095;
    }
    void countsThroughTheAdc() {
        QFETCH(int, count);
        MeterBench b;
        b.OpenMeter();
        b.sim.Rf().QueueCounts({count});
        const ReadingOutcome outcome = b.link.TakeReading();
        QCOMPARE(outcome.status, ReadingStatus::Ok);
        QCOMPARE(int(outcome.count), count);
        QCOMPARE(b.view.colour, StatusColour::Green);
        QCOMPARE(b.view.status, QStringLiteral("OK"));
        QVERIFY(!b.state.StopRequested);
        QCOMPARE(Polls(b), 1);
        QCOMPARE(b.Written(),
                 (Bytes{0x80, 0x00, 0x0B, 0x81, 0x87, 0x24, 0x01, 0x00, 0x87, 0x80, 0x08, 0x0B}));
    }

    void decodesResultBytes_data() {
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<float>("count");
        QTest::newRow("FF FF") << Bytes{0xFF, 0xFF} << 4095.0f;
        QTest::newRow("80 07") << Bytes{0x80, 0x07} << 0.0f;
        QTest::newRow("80 08") << Bytes{0x80, 0x08} << 1.0f;
        QTest::newRow("40 00") << Bytes{0x40, 0x00} << 2048.0f;
        QTest::newRow("C0 00") << Bytes{0xC0, 0x00} << 2048.0f;
    }
    void decodesResultBytes() {
        QFETCH(Bytes, bytes);
        QFETCH(float, count);
        PatchedResultD2xx patched;
        MeterBench b;
        MeterLink link(b.state, patched, b.view, b.prompts, b.clock);
        link.OpenDevice();
        patched.patch = bytes;
        QCOMPARE(float(link.TakeReading().count), count);
        // The ready bit came: a 0 is a true count, not a converter without power.
        QCOMPARE(b.view.status, QStringLiteral("OK"));
        QVERIFY(!b.state.StopRequested);
        // The cycle ends with chip select high in every case.
        QCOMPARE(link.ChannelState().PortLowValue, uint8_t(8));
    }

    void readyPolls_data() {
        QTest::addColumn<int>("busyReads");
        QTest::addColumn<int>("polls");
        QTest::addColumn<bool>("stop");
        QTest::newRow("ready at poll 1") << 0 << 1 << false;
        QTest::newRow("ready at poll 100") << 99 << 100 << false;
        QTest::newRow("ready only at poll 101") << 100 << 101 << true;
        QTest::newRow("never ready") << 100000 << 101 << true;
    }
    void readyPolls() {
        QFETCH(int, busyReads);
        QFETCH(int, polls);
        QFETCH(bool, stop);
        MeterBench b;
        b.OpenMeter();
        b.sim.Adc().SetBusyPinReads(busyReads);
        b.sim.Rf().QueueCounts({1234});
        const ReadingOutcome outcome = b.link.TakeReading();
        QCOMPARE(outcome.Ok(), !stop);
        QCOMPARE(Polls(b), polls);
        QCOMPARE(b.state.StopRequested, stop);
        QCOMPARE(b.view.statusHistory.contains(NoReadingText), stop);
        // The result is read in every case; a non-zero count ends green.
        QCOMPARE(b.view.status, busyReads > 100 ? NoReadingText : QStringLiteral("OK"));
        QCOMPARE(b.link.ChannelState().PortLowValue, uint8_t(8));
    }

    void adcPowerOffGivesNoReading() {
        MeterBench b;
        b.OpenMeter();
        b.sim.Adc().SetPowered(false);
        const ReadingOutcome outcome = b.link.TakeReading();
        QCOMPARE(outcome.status, ReadingStatus::Empty);
        QCOMPARE(int(outcome.count), 0);
        QCOMPARE(b.view.colour, StatusColour::Yellow);
        QCOMPARE(b.view.status, NoReadingText);
        QVERIFY(b.state.StopRequested);
    }

    // A byte waiting after chip select: the first poll reads it with its answer, and the ready
    // decision goes by it.
    void strayByteAfterChipSelect_data() {
        QTest::addColumn<uint8_t>("stray");
        QTest::addColumn<int>("polls");
        QTest::newRow("stray byte reads ready") << uint8_t(0xFF) << 1;
        QTest::newRow("stray byte reads busy") << uint8_t(0x00) << 2;
    }
    void strayByteAfterChipSelect() {
        QFETCH(uint8_t, stray);
        QFETCH(int, polls);
        MeterBench b;
        b.OpenMeter();
        b.sim.Faults().LeaveStrayBytes(SimFunction::GetQueueStatus, 1, {stray});
        b.sim.Rf().QueueCounts({2000});
        b.link.TakeReading();
        QCOMPARE(b.view.statusHistory.first(), StartBadCommandText);
        QCOMPARE(Polls(b), polls);
        QVERIFY(b.prompts.shown.isEmpty());
    }

    // More bytes than the two of the result: whichever they are, the count cannot be told, so
    // none is given; the bytes are read away and the next reading is sound.
    void bytesBeyondTheResultGiveNoCount_data() {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("stray byte before the result") << "before result";
        QTest::newRow("stray bytes left behind by the poll's read") << "with poll read";
        QTest::newRow("stray byte after the result") << "after result";
        QTest::newRow("poll resent with the result") << "poll count unwritten";
    }
    void bytesBeyondTheResultGiveNoCount() {
        QFETCH(QString, scenario);
        MeterBench b;
        b.OpenMeter();
        FaultPlan& faults = b.sim.Faults();
        if (scenario == "before result") {
            faults.LeaveStrayBytes(SimFunction::Write, 3, {0x55});
        } else if (scenario == "with poll read") {
            faults.LeaveStrayBytes(SimFunction::Read, 1, {0x12, 0x34});
        } else if (scenario == "after result") {
            faults.LeaveStrayBytes(SimFunction::GetQueueStatus, 3, {0x00});
        } else {
            faults.LeaveCountUnwritten(SimFunction::Write, 2);
        }
        b.sim.Rf().QueueCounts({2000, 2100});
        const ReadingOutcome outcome = b.link.TakeReading();
        QCOMPARE(outcome.status, ReadingStatus::NoAnswer);
        QCOMPARE(int(outcome.count), 0);
        QCOMPARE(b.view.colour, StatusColour::Yellow);
        QCOMPARE(b.view.status,
                 QStringLiteral("Possible bad command detected in procedure TakeReading when "
                                "reading an ADC conversion."));
        QVERIFY(b.state.StopRequested);
        QVERIFY(b.prompts.shown.isEmpty());
        QCOMPARE(b.link.ChannelState().PortLowValue, uint8_t(8));

        const ReadingOutcome next = b.link.TakeReading();
        QCOMPARE(next.status, ReadingStatus::Ok);
        QCOMPARE(int(next.count), 2100);
        QCOMPARE(b.view.status, QStringLiteral("OK"));
    }

    void failures_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<StatusColour>("colour");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("messages");
        QTest::addColumn<bool>("chipSelectHigh");
        QTest::newRow("poll queue status fails")
            << "poll" << StatusColour::Red << PollFailedText << 1 << false;
        QTest::newRow("result queue status fails")
            << "result" << StatusColour::Red << ResultFailedText << 1 << false;
        QTest::newRow("poll answer never comes")
            << "poll silent" << StatusColour::Yellow << NoReadingText << 0 << false;
        QTest::newRow("result never comes")
            << "result silent" << StatusColour::Yellow << NoReadingText << 0 << false;
        // One failed call is one failure event: the cycle ends there, with its single report.
        const QString writeFailed = QStringLiteral("FT-Write - General IO Error");
        const QString readFailed = QStringLiteral("FT_Read - General IO Error");
        QTest::newRow("start write fails")
            << "write 1" << StatusColour::Red << writeFailed << 1 << false;
        QTest::newRow("start queue status fails")
            << "queue 1" << StatusColour::Red << "FT_GetQueueStatus - General IO Error" << 1
            << false;
        QTest::newRow("poll write fails")
            << "write 2" << StatusColour::Red << writeFailed << 1 << false;
        QTest::newRow("poll read fails")
            << "read 1" << StatusColour::Red << readFailed << 1 << false;
        QTest::newRow("result write fails")
            << "write 3" << StatusColour::Red << writeFailed << 1 << false;
        QTest::newRow("result read fails")
            << "read 2" << StatusColour::Red << readFailed << 1 << false;
        QTest::newRow("every call fails")
            << "everything" << StatusColour::Red << writeFailed << 1 << false;
        QTest::newRow("module unplugged")
            << "unplugged" << StatusColour::Red << writeFailed << 1 << false;
    }
    void failures() {
        QFETCH(QString, scenario);
        QFETCH(StatusColour, colour);
        QFETCH(QString, status);
        QFETCH(int, messages);
        QFETCH(bool, chipSelectHigh);
        MeterBench b;
        b.OpenMeter();
        FaultPlan& faults = b.sim.Faults();
        if (scenario == "poll") {
            faults.FailCall(SimFunction::GetQueueStatus, 2, FT_IO_ERROR);
        } else if (scenario == "result") {
            faults.FailCall(SimFunction::GetQueueStatus, 3, FT_IO_ERROR);
        } else if (scenario == "poll silent") {
            faults.NeverAnswer(2);
        } else if (scenario == "result silent") {
            faults.NeverAnswer(3);
        } else if (scenario.startsWith("write ")) {
            faults.FailCall(SimFunction::Write, scenario.mid(6).toULongLong(), FT_IO_ERROR);
        } else if (scenario.startsWith("read ")) {
            faults.FailCall(SimFunction::Read, scenario.mid(5).toULongLong(), FT_IO_ERROR);
        } else if (scenario == "queue 1") {
            faults.FailCall(SimFunction::GetQueueStatus, 1, FT_IO_ERROR);
        } else if (scenario == "unplugged") {
            b.sim.Devices().SetModuleAttached(false);
        } else {
            for (SimFunction f : AllSimFunctions) {
                faults.FailCall(f, 1, FT_IO_ERROR, true);
            }
        }
        const ReadingOutcome outcome = b.link.TakeReading();
        QVERIFY(!outcome.Ok());
        QCOMPARE(b.view.colour, colour);
        QCOMPARE(b.view.status, status);
        QVERIFY(b.state.StopRequested);
        QCOMPARE(int(outcome.count), 0);
        QCOMPARE(int(b.prompts.shown.size()), messages);
        QCOMPARE((b.link.ChannelState().PortLowValue & 0x08) != 0, chipSelectHigh);
    }

    // The count waits for both result bytes, however they arrive.
    void resultBytesArrivingOneByOne() {
        MeterBench b;
        b.OpenMeter();
        b.sim.Faults().SplitAnswer(3, 5);
        b.sim.Rf().QueueCounts({3000});
        QCOMPARE(int(b.link.TakeReading().count), 3000);
        QCOMPARE(b.view.status, QStringLiteral("OK"));
    }

    // The count is made from the result command's own two bytes only: with a byte more waiting
    // (a stray one, or the poll's answer sent again) or fewer than two read, there is no count.
    void resultNeedsExactlyItsTwoBytes_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("statusText");
        const QString surplus = QStringLiteral(
            "Possible bad command detected in procedure TakeReading when reading an ADC "
            "conversion.");
        QTest::newRow("stray byte ahead of the result") << "stray" << surplus;
        // The poll goes out again with the result command, and answers again ahead of it.
        QTest::newRow("poll write leaves its count unwritten") << "poll unwritten" << surplus;
        QTest::newRow("result read leaves its count unwritten")
            << "read unwritten" << NoReadingText;
    }
    void resultNeedsExactlyItsTwoBytes() {
        QFETCH(QString, fault);
        QFETCH(QString, statusText);
        MeterBench b;
        b.OpenMeter();
        FaultPlan& faults = b.sim.Faults();
        if (fault == "stray") {
            faults.LeaveStrayBytes(SimFunction::Write, 3, {0xFF});
        } else if (fault == "poll unwritten") {
            faults.LeaveCountUnwritten(SimFunction::Write, 2);
        } else {
            faults.LeaveCountUnwritten(SimFunction::Read, 2);
        }
        b.sim.Rf().QueueCounts({2345});
        const ReadingOutcome outcome = b.link.TakeReading();
        QCOMPARE(outcome.status, ReadingStatus::NoAnswer);
        QCOMPARE(int(outcome.count), 0);
        QCOMPARE(b.view.colour, StatusColour::Yellow);
        QCOMPARE(b.view.status, statusText);
        QVERIFY(b.state.StopRequested);
        QVERIFY(b.prompts.shown.isEmpty());
    }

    // A poll read that hands over nothing leaves an earlier answer first in the buffer, which
    // says nothing of the ADC now: the cycle polls again instead of clocking out a conversion
    // that has not ended.
    void pollReadOfNothingPollsAgain() {
        EmptyReadD2xx sim;
        MeterBench b;
        MeterLink link(b.state, sim, b.view, b.prompts, b.clock);
        link.OpenDevice();
        // Count 255 leaves 0x87 first in the buffer: its bit 2 reads as ready.
        sim.Rf().QueueCounts({255, 3000});
        QCOMPARE(int(link.TakeReading().count), 255);
        QCOMPARE(link.ChannelState().InputBuffer[0] & Mpsse::PinDataIn, int(Mpsse::PinDataIn));
        sim.Adc().SetBusyPinReads(2);
        sim.emptyRead = sim.reads + 1;
        const ReadingOutcome outcome = link.TakeReading();
        QCOMPARE(outcome.status, ReadingStatus::Ok);
        QCOMPARE(int(outcome.count), 3000);
        QCOMPARE(b.view.status, QStringLiteral("OK"));
    }

    void lateAnswersAreWaitedFor() {
        MeterBench b;
        b.OpenMeter();
        b.sim.Faults().AnswerLate(2, 50);
        b.sim.Rf().QueueCounts({1500});
        QCOMPARE(int(b.link.TakeReading().count), 1500);
        QVERIFY(!b.state.StopRequested);
    }
};

QTEST_MAIN(TestTakeReading)
#include "test_take_reading.moc"
