/*
 * Checks how received USB transfers are turned into plain data and buffered. Packet and Counting
 * build transfers whose packets start with two status bytes, AppendPacketPayloads strips those and
 * pushes the rest into a ReceiveFifo, and Drain reads the result back for comparison. MaxPayload
 * is checked for the same packet arithmetic, and the last cases use the fifo alone for partial
 * reads, wrapping and overflow.
 */
#include "meter/backends/FtdiPackets.h"
#include "meter/backends/ReceiveFifo.h"

#include <QByteArray>
#include <QList>
#include <QtTest>

namespace {

// Modem-status bytes as the chip sends them; distinct from every data byte used below.
const QByteArray Status("\x31\x60", 2);

// Adds the status bytes without checking the length. To stay one packet, the data may be at most
// the packet size less 2, such as 62 bytes for 64.
QByteArray Packet(const QByteArray& data) {
    return Status + data;
}

// Empties the fifo. The buffer is sized by Size() but cut to what Pop delivered, so a disagreement
// between the two shows up in the comparison.
QByteArray Drain(ReceiveFifo& fifo) {
    QByteArray out(static_cast<qsizetype>(fifo.Size()), '\0');
    const std::size_t taken =
        fifo.Pop(reinterpret_cast<uint8_t*>(out.data()), static_cast<std::size_t>(out.size()));
    out.truncate(static_cast<qsizetype>(taken));
    return out;
}

// Repeats a run of 40 values: 62 bytes from 'A' go through the run once and end 21 steps into the
// next, at 'V'. Varying bytes reveal a lost or shifted one, which a constant fill would hide.
QByteArray Counting(int count, char first) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        bytes.append(static_cast<char>(first + i % 40));
    }
    return bytes;
}

} // namespace

class BackendPackets : public QObject {
    Q_OBJECT

private slots:
    void stripsStatusBytesOfEveryPacket_data() {
        QTest::addColumn<int>("packetSize");
        QTest::addColumn<QByteArray>("transfer");
        QTest::addColumn<QByteArray>("payload");

        const QByteArray full62 = Counting(62, 'A');
        const QByteArray full510 = Counting(510, 'a');
        QTest::newRow("one short packet") << 64 << Packet("\xFA\xAA") << QByteArray("\xFA\xAA");
        QTest::newRow("status bytes only") << 64 << Status << QByteArray();
        QTest::newRow("nothing received") << 64 << QByteArray() << QByteArray();
        // Status bytes stand at offsets 0, 64 and 128 here, so stripping only the start of the
        // transfer would leave four of them in the data.
        QTest::newRow("three full packets")
            << 64 << Packet(full62) + Packet(full62) + Packet(full62) << full62 + full62 + full62;
        QTest::newRow("full packets then a short one")
            << 64 << Packet(full62) + Packet(full62) + Packet("xyz") << full62 + full62 + "xyz";
        QTest::newRow("full packet then an empty one") << 64 << Packet(full62) + Status << full62;
        QTest::newRow("ends mid-packet") << 64 << Packet(full62) + Packet("mid") << full62 + "mid";
        // The transfer is 65 bytes long. Its last byte is half of a status pair and must be
        // discarded, not taken for data.
        QTest::newRow("last packet cut inside its status bytes")
            << 64 << Packet(full62) + Status.left(1) << full62;
        QTest::newRow("high-speed packets")
            << 512 << Packet(full510) + Packet("end") << full510 + "end";
    }
    void stripsStatusBytesOfEveryPacket() {
        QFETCH(int, packetSize);
        QFETCH(QByteArray, transfer);
        QFETCH(QByteArray, payload);

        // Larger than the payload of any row, so nothing may be dropped.
        ReceiveFifo fifo(4096);
        const StrippedTransfer result = AppendPacketPayloads(
            reinterpret_cast<const uint8_t*>(transfer.constData()),
            static_cast<std::size_t>(transfer.size()), static_cast<std::size_t>(packetSize), fifo);

        QCOMPARE(result.payload, static_cast<std::size_t>(payload.size()));
        QCOMPARE(result.dropped, std::size_t{0});
        QCOMPARE(Drain(fifo), payload);
    }

    // The two packets carry 65 data bytes for 5 free places. The first five are kept, and the
    // count of dropped bytes covers both the 57 left of the first packet and the 3 of the second.
    void reportsWhatDidNotFit() {
        ReceiveFifo fifo(5);
        const QByteArray twoPackets = Packet(Counting(62, 'A')) + Packet("xyz");
        const StrippedTransfer result =
            AppendPacketPayloads(reinterpret_cast<const uint8_t*>(twoPackets.constData()),
                                 static_cast<std::size_t>(twoPackets.size()), 64, fifo);
        QCOMPARE(result.payload, std::size_t{5});
        QCOMPARE(result.dropped, std::size_t{62 + 3 - 5});
        QCOMPARE(Drain(fifo), QByteArray("ABCDE"));
    }

    void maxPayload_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("packetSize");
        QTest::addColumn<int>("payload");
        QTest::newRow("whole full-speed transfer") << 4096 << 64 << 64 * 62;
        QTest::newRow("whole high-speed transfer") << 4096 << 512 << 8 * 510;
        // 70 bytes are one full packet with 62 data bytes and a rest of 6, of which 2 are status.
        // In the next row the rest is just the status pair and adds nothing.
        QTest::newRow("short last packet") << 70 << 64 << 62 + 4;
        QTest::newRow("last packet only status") << 66 << 64 << 62;
        // A packet of 2 bytes has room for the status pair alone, so the result is 0 for whatever
        // length.
        QTest::newRow("packet too small for data") << 64 << 2 << 0;
    }
    void maxPayload() {
        QFETCH(int, length);
        QFETCH(int, packetSize);
        QFETCH(int, payload);
        QCOMPARE(MaxPayload(static_cast<std::size_t>(length), static_cast<std::size_t>(packetSize)),
                 static_cast<std::size_t>(payload));
    }

    void fifoReadsPartThenRest() {
        ReceiveFifo fifo(16);
        const QByteArray in("0123456789");
        QCOMPARE(fifo.Push(reinterpret_cast<const uint8_t*>(in.constData()), 10), std::size_t{10});
        QByteArray first(4, '\0');
        QCOMPARE(fifo.Pop(reinterpret_cast<uint8_t*>(first.data()), 4), std::size_t{4});
        QCOMPARE(first, QByteArray("0123"));
        QCOMPARE(fifo.Size(), std::size_t{6});
        QCOMPARE(Drain(fifo), QByteArray("456789"));
        QCOMPARE(fifo.Size(), std::size_t{0});
    }

    // Six bytes in and four out leave "ef" near the end of eight places, so the five new bytes
    // have to continue at the start. Seven are then held and one place is free, and reading must
    // still give the order of arrival.
    void fifoKeepsOrderAcrossItsEnd() {
        ReceiveFifo fifo(8);
        const QByteArray a("abcdef");
        const QByteArray b("ghijk");
        fifo.Push(reinterpret_cast<const uint8_t*>(a.constData()), 6);
        QByteArray out(4, '\0');
        fifo.Pop(reinterpret_cast<uint8_t*>(out.data()), 4);
        QCOMPARE(fifo.Push(reinterpret_cast<const uint8_t*>(b.constData()), 5), std::size_t{5});
        QCOMPARE(fifo.Free(), std::size_t{1});
        QCOMPARE(Drain(fifo), QByteArray("efghijk"));
    }

    // Push takes the first four of six bytes and reports 4, so the caller can tell that two were
    // refused. Asking for ten returns the four held, and an empty fifo returns 0.
    void fifoTakesOnlyWhatFits() {
        ReceiveFifo fifo(4);
        const QByteArray in("abcdef");
        QCOMPARE(fifo.Push(reinterpret_cast<const uint8_t*>(in.constData()), 6), std::size_t{4});
        QByteArray out(10, '\0');
        QCOMPARE(fifo.Pop(reinterpret_cast<uint8_t*>(out.data()), 10), std::size_t{4});
        QCOMPARE(out.left(4), QByteArray("abcd"));
        QCOMPARE(fifo.Pop(reinterpret_cast<uint8_t*>(out.data()), 10), std::size_t{0});
    }
};

QTEST_GUILESS_MAIN(BackendPackets)
#include "test_backend_packets.moc"
