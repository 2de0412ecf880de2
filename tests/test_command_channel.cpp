/*
 * Runs the meter link's staged output, capped reads and status wording against a simulated driver
 * whose faults are planned by call number. Bytes are staged one at a time with AddToBuffer and
 * leave only when SendBuffer is given a count, so each test passes the current OutputCount. That
 * count and the simulator's record of written bytes together show whether anything was lost,
 * repeated or reordered.
 */
#include "support/MeterBench.h"

#include <QtTest>

using Bytes = std::vector<uint8_t>;

class TestCommandChannel : public QObject {
    Q_OBJECT
private slots:
    // The unsent rest of a short write goes out first, in order, with the next staged bytes.
    void shortWriteKeepsTheRestInOrder() {
        MeterBench b;
        b.OpenMeter();
        b.sim.Faults().WriteShort(1, 2);
        for (uint8_t v : {0x80, 0x00, 0x0B, 0x81, 0x87}) {
            b.link.AddToBuffer(v);
        }
        // The driver takes two of the five bytes, so 0x0B, 0x81 and 0x87 stay staged. The next
        // byte must land behind them, making the second send four bytes long.
        b.link.SendBuffer(b.link.ChannelState().OutputCount);
        QCOMPARE(b.link.ChannelState().OutputCount, 3);
        b.link.AddToBuffer(0x85);
        b.link.SendBuffer(b.link.ChannelState().OutputCount);
        QCOMPARE(b.link.ChannelState().OutputCount, 0);
        QCOMPARE(b.Written(), (Bytes{0x80, 0x00, 0x0B, 0x81, 0x87, 0x85}));
    }

    // A failed write keeps every staged byte counted; the next send repeats them first.
    void failedWriteIsRepeated() {
        MeterBench b;
        b.OpenMeter();
        b.sim.Faults().FailCall(SimFunction::Write, 1, FT_IO_ERROR);
        b.link.AddToBuffer(0x80);
        b.link.SendBuffer(b.link.ChannelState().OutputCount);
        QCOMPARE(b.link.ChannelState().OutputCount, 1);
        QCOMPARE(b.prompts.texts(), QStringList{"FT-Write - General IO Error"});
        b.link.AddToBuffer(0x85);
        b.link.SendBuffer(b.link.ChannelState().OutputCount);
        QCOMPARE(b.Written(), (Bytes{0x80, 0x85}));
    }

    // Staging never runs past the buffer, whatever a long run of failed writes left behind.
    void stagingStaysInsideTheBuffer() {
        MeterBench b;
        for (int i = 0; i < MeterChannel::BufferSize; ++i) {
            b.link.AddToBuffer(0x00);
        }
        // The buffer is already full, so this byte must leave the count unchanged.
        b.link.AddToBuffer(0x55);
        QCOMPARE(b.link.ChannelState().OutputCount, MeterChannel::BufferSize);
        b.OpenMeter();
        // Leaves at most two free places when the reading starts, yet its count must still come
        // back intact.
        for (int i = 0; i < MeterChannel::BufferSize - 2; ++i) {
            b.link.AddToBuffer(0x00);
        }
        b.sim.Rf().QueueCounts({1000});
        QCOMPARE(int(b.link.TakeReading().count), 1000);
    }

    void readCounts_data() {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("returned");
        QTest::newRow("one byte counts one") << 1 << 1;
        QTest::newRow("two bytes count none") << 2 << 0;
    }
    void readCounts() {
        QFETCH(int, asked);
        QFETCH(int, returned);
        MeterBench b;
        b.OpenMeter();
        // The driver call succeeds without reporting how many bytes it read, so the result rests
        // on the link's own handling.
        b.sim.Faults().LeaveCountUnwritten(SimFunction::Read, 1);
        QCOMPARE(int(b.link.ReadBytes(asked)), returned);
    }

    void readsStayInsideTheBuffer() {
        MeterBench b;
        b.OpenMeter();
        b.sim.Faults().LeaveStrayBytes(SimFunction::Read, 1, Bytes(3000, 0x11));
        QCOMPARE(int(b.link.ReadBytes(3000)), MeterChannel::BufferSize);
        // Capping the returned number alone would not do: the driver fills as many bytes as it is
        // asked for, so the request itself must be limited.
        QCOMPARE(b.sim.Trace().CallsOf(SimFunction::Read).at(0).requested,
                 DWORD(MeterChannel::BufferSize));
    }

    void statusTexts_data() {
        QTest::addColumn<uint>("status");
        QTest::addColumn<QString>("text");
        // Known texts bring their own separator because they are appended to a call's name, as in
        // "FT-Write - General IO Error". 18 is the last status with a text; 19 and the largest
        // value must give an empty one.
        QTest::newRow("0") << 0u << "";
        QTest::newRow("1") << 1u << " - Invalid Handle";
        QTest::newRow("3") << 3u << " - Device Not Opened";
        QTest::newRow("10") << 10u << " - Failed to write Device";
        QTest::newRow("17") << 17u << " - not supported";
        QTest::newRow("18") << 18u << " - other error";
        QTest::newRow("19") << 19u << "";
        QTest::newRow("huge") << 0xFFFFFFFFu << "";
    }
    void statusTexts() {
        QFETCH(uint, status);
        QFETCH(QString, text);
        QCOMPARE(MeterLink::StatusText(status), text);
    }
};

QTEST_MAIN(TestCommandChannel)
#include "test_command_channel.moc"
