#include "sim/CallTrace.h"
#include "sim/FaultPlan.h"
#include "sim/MpsseEngine.h"
#include "sim/ReceiveQueue.h"
#include "sim/RfSource.h"
#include "sim/SerialAdc.h"

#include <QtTest>

#include <vector>

using Bytes = std::vector<uint8_t>;
Q_DECLARE_METATYPE(Bytes)

namespace {

// The engine with the ADC on its low byte, fed one count per conversion.
class Bench {
public:
    Bench() : adc([this](SimTime at) { return rf.NextCount(at); }), engine(&adc) {
        engine.Enable();
    }

    Bytes Feed(const Bytes& bytes) {
        MpsseOutput output;
        engine.Feed(bytes, output);
        return output.answer;
    }

    RfSource rf;
    SerialAdc adc;
    MpsseEngine engine;
};

} // namespace

class TestSimEngine : public QObject {
    Q_OBJECT
private slots:
    void detectorCurve_data() {
        QTest::addColumn<double>("level");
        QTest::addColumn<int>("count");
        QTest::newRow("-80 dBm") << -80.0 << 200;
        QTest::newRow("-40 dBm") << -40.0 << 1800;
        QTest::newRow("0 dBm") << 0.0 << 3400;
        QTest::newRow("+13 dBm") << 13.0 << 3920;
        QTest::newRow("rounds down") << -79.99 << 200;
        QTest::newRow("rounds up") << -79.98 << 201;
        QTest::newRow("clamped at zero") << -90.0 << 0;
        QTest::newRow("clamped at full scale") << 20.0 << 4095;
    }
    void detectorCurve() {
        QFETCH(double, level);
        QFETCH(int, count);
        RfSource rf;
        QCOMPARE(int{rf.CountForLevel(level)}, count);
        rf.SetLevelDbm(level);
        QCOMPARE(int{rf.NextCount()}, count);
    }

    // The detector drifts with frequency by its law; beyond 1 MHz and 6 GHz the end's response
    // holds, and a frequency that is no frequency is ignored.
    void detectorDriftsWithFrequency_data() {
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("level");
        QTest::addColumn<int>("count");
        QTest::newRow("reference") << 1e9 << -20.0 << 2600;
        QTest::newRow("1 MHz") << 1e6 << -20.0 << 2061;
        QTest::newRow("100 MHz") << 100e6 << -20.0 << 2546;
        QTest::newRow("433 MHz, 0 dBm") << 433e6 << 0.0 << 3406;
        QTest::newRow("2.4 GHz, -60 dBm") << 2.4e9 << -60.0 << 1013;
        QTest::newRow("6 GHz") << 6e9 << -20.0 << 2544;
        QTest::newRow("below the law: 1 MHz's") << 1e5 << -20.0 << 2061;
        QTest::newRow("above the law: 6 GHz's") << 60e9 << -20.0 << 2544;
        QTest::newRow("not a number: unchanged") << std::nan("") << -20.0 << 2600;
        QTest::newRow("negative: unchanged") << -1e9 << -20.0 << 2600;
    }
    void detectorDriftsWithFrequency() {
        QFETCH(double, hz);
        QFETCH(double, level);
        QFETCH(int, count);
        RfSource rf;
        rf.SetFrequencyHz(hz);
        QCOMPARE(int{rf.CountForLevel(level)}, count);
        rf.SetLevelDbm(level);
        QCOMPARE(int{rf.NextCount()}, count);
    }

    void levelOutsideTheRangeIsHeld() {
        RfSource rf;
        rf.SetLevelDbm(35.0);
        QCOMPARE(rf.LevelDbm(), RfSource::MaximumLevelDbm);
        rf.SetLevelDbm(std::nan(""));
        QCOMPARE(rf.LevelDbm(), RfSource::MaximumLevelDbm);
    }

    void queuedCountsComeFirst() {
        RfSource rf;
        rf.SetLevelDbm(-80.0);
        rf.QueueCounts({7, -5, 5000});
        QCOMPARE(rf.QueuedCounts(), std::size_t{3});
        QCOMPARE(int{rf.NextCount()}, 7);
        QCOMPARE(int{rf.NextCount()}, 0);
        QCOMPARE(int{rf.NextCount()}, 4095);
        QCOMPARE(int{rf.NextCount()}, 200);
    }

    void rangesHaveTheirOwnCurves() {
        RfSource rf;
        QVERIFY(rf.SetCurve(3, {100.0, 30.0}));
        QVERIFY(!rf.SetCurve(5, {100.0, 30.0}));
        QVERIFY(!rf.SetRange(0));
        QCOMPARE(rf.Range(), 2);
        QCOMPARE(int{rf.CountForLevel(-70.0)}, 600);
        QVERIFY(rf.SetRange(3));
        QCOMPARE(int{rf.CountForLevel(-70.0)}, 400);
    }

    void noiseRepeatsForASeed() {
        RfSource first;
        RfSource second;
        first.SetNoise(5.0, 42);
        second.SetNoise(5.0, 42);
        bool differsFromCurve = false;
        for (int conversion = 0; conversion < 50; ++conversion) {
            const uint16_t count = first.NextCount();
            QCOMPARE(second.NextCount(), count);
            QVERIFY(count > 2600 - 60 && count < 2600 + 60);
            differsFromCurve = differsFromCurve || count != 2600;
        }
        QVERIFY(differsFromCurve);
        first.SetNoise(0.0, 42);
        QCOMPARE(int{first.NextCount()}, 2600);
    }

    void adcShiftsReadyCountAndZeros() {
        Bench bench;
        bench.rf.QueueCounts({0xABC}); // word 1 101010111100 000 = 0xD5E0
        bench.Feed({0x80, 0x08, 0x0B, 0x80, 0x00, 0x0B});
        QVERIFY(bench.adc.Selected());
        // Four bits MSB first on the falling edge, then a byte LSB first, then four bits on the
        // rising edge, then a byte past the end of the word.
        QCOMPARE(bench.Feed({0x26, 0x03}), Bytes{0x0D});
        QCOMPARE(bench.Feed({0x2C, 0x00, 0x00}), Bytes{0x7A});
        QCOMPARE(bench.Feed({0x22, 0x03}), Bytes{0x00});
        QCOMPARE(bench.Feed({0x20, 0x00, 0x00}), Bytes{0x00});
        QCOMPARE(bench.engine.LowValue() & 0x01, 0); // the clock is back at its idle level
        bench.Feed({0x80, 0x08, 0x0B});
        QVERIFY(!bench.adc.Selected());
    }

    void eachSelectionConvertsAgain() {
        Bench bench;
        bench.rf.QueueCounts({1, 4095});
        for (const Bytes& expected : {Bytes{0x80, 0x08}, Bytes{0xFF, 0xF8}}) {
            bench.Feed({0x80, 0x00, 0x0B});
            QCOMPARE(bench.Feed({0x24, 0x01, 0x00}), expected);
            bench.Feed({0x80, 0x08, 0x0B});
        }
        QCOMPARE(bench.adc.Conversions(), 2);
    }

    void bitBangedClockShiftsToo() {
        Bench bench;
        bench.rf.QueueCounts({2048});
        bench.Feed({0x80, 0x00, 0x0B});
        bench.Feed({0x80, 0x01, 0x0B, 0x80, 0x00, 0x0B});      // one pulse: the ready bit goes
        QCOMPARE(bench.Feed({0x24, 0x00, 0x00}), Bytes{0x80}); // count bit 11, then zeros
    }

    void deselectedOutputFloatsHigh() {
        Bench bench;
        QCOMPARE(bench.Feed({0x80, 0x08, 0x0B, 0x81}), Bytes{0xFC});
        QCOMPARE(bench.Feed({0x24, 0x00, 0x00}), Bytes{0xFF});
        QCOMPARE(bench.adc.Conversions(), 0);
    }

    void loopbackReadsDataOut_data() {
        QTest::addColumn<uint8_t>("value");
        QTest::addColumn<uint8_t>("expected");
        QTest::newRow("data out high") << uint8_t{0x0A} << uint8_t{0xFF};
        QTest::newRow("data out low") << uint8_t{0x08} << uint8_t{0x00};
    }
    void loopbackReadsDataOut() {
        QFETCH(uint8_t, value);
        QFETCH(uint8_t, expected);
        Bench bench;
        bench.Feed({0x84, 0x80, value, 0x0B});
        QVERIFY(bench.engine.Loopback());
        QCOMPARE(bench.Feed({0x24, 0x00, 0x00}), Bytes{expected});
        bench.Feed({0x85});
        QCOMPARE(bench.Feed({0x24, 0x00, 0x00}), Bytes{0xFF}); // the ADC's floating output
    }

    void highByte() {
        Bench bench;
        QCOMPARE(bench.Feed({0x83}), Bytes{0xFF});
        QCOMPARE(bench.Feed({0x82, 0x5A, 0xF0, 0x83}), Bytes{0x5F});
        QCOMPARE(bench.engine.HighDirection(), uint8_t{0xF0});
    }

    void busyReadsCountOnlyLowByteReads() {
        Bench bench;
        bench.adc.SetBusyPinReads(2);
        bench.Feed({0x80, 0x00, 0x0B});
        QCOMPARE(bench.Feed({0x83, 0x83, 0x81}), (Bytes{0xFF, 0xFF, 0xF0}));
        QCOMPARE(bench.Feed({0x24, 0x00, 0x00}), Bytes{0x00}); // still converting: no shifting
        QCOMPARE(bench.Feed({0x81, 0x81}), (Bytes{0xF0, 0xF4}));
    }

    void powerLossCancelsTheConversion() {
        Bench bench;
        bench.Feed({0x80, 0x00, 0x0B});
        QVERIFY(bench.adc.Ready());
        bench.adc.SetPowered(false);
        QCOMPARE(bench.Feed({0x81}), Bytes{0xF0});
        bench.adc.SetPowered(true);
        QCOMPARE(bench.Feed({0x81}), Bytes{0xF0}); // waits for the next selection
        bench.Feed({0x80, 0x08, 0x0B, 0x80, 0x00, 0x0B, 0x81});
        QVERIFY(bench.adc.Ready());
    }

    void disabledEngineSwallowsBytes() {
        Bench bench;
        bench.Feed({0x80, 0x00});
        bench.engine.Disable();
        QCOMPARE(bench.Feed({0xAA, 0x81, 0x87}), Bytes{});
        QCOMPARE(bench.engine.PartialCommandBytes(), std::size_t{0});
        QCOMPARE(bench.engine.LowDirection(), uint8_t{0});
        QVERIFY(!bench.adc.Selected());
        bench.engine.Enable();
        QCOMPARE(bench.Feed({0xAA}), (Bytes{0xFA, 0xAA}));
    }

    void sendImmediateMarksTheAnswer() {
        Bench bench;
        MpsseOutput output;
        bench.engine.Feed(Bytes{0x87, 0x81, 0x81, 0x87, 0xAA}, output);
        QCOMPARE(output.answer.size(), std::size_t{4});
        QCOMPARE(output.flushes, (std::vector<std::size_t>{0, 2}));
    }

    void rejectedOpcode() {
        Bench bench;
        std::bitset<256> rejected;
        rejected.set(0x85);
        bench.engine.SetRejectedOpcodes(rejected);
        QCOMPARE(bench.Feed({0x84, 0x85, 0x81}), (Bytes{0xFA, 0x85, 0xFF}));
    }

    void hiddenByteHidesTheRest() {
        ReceiveQueue queue;
        const SimTime now{1000};
        queue.Push(1, now);
        queue.Push(2, now, 2);
        queue.Push(3, now);
        queue.Push(4, now + SimTime{10});
        QCOMPARE(queue.Waiting(now), std::size_t{1});
        queue.CountPoll();
        queue.CountPoll();
        QCOMPARE(queue.Waiting(now), std::size_t{3});
        uint8_t out[4] = {};
        QCOMPARE(queue.Take(out, 4, now), std::size_t{3});
        QCOMPARE(out[2], uint8_t{3});
        queue.BringForward(now);
        QCOMPARE(queue.Waiting(now), std::size_t{1});
    }

    void faultPlanCountsCalls() {
        FaultPlan plan;
        plan.FailCall(SimFunction::Read, 2, 77);
        plan.WriteShort(1, 3, true);
        plan.LeaveStrayBytes(SimFunction::Write, 2, {9});
        QVERIFY(!plan.BeginCall(SimFunction::Read).status);
        QCOMPARE(plan.BeginCall(SimFunction::Read).status, std::optional<FT_STATUS>(77));
        QVERIFY(!plan.BeginCall(SimFunction::Read).status);
        QCOMPARE(plan.BeginCall(SimFunction::Write).acceptedBytes, std::optional<uint32_t>(3));
        const CallFaults second = plan.BeginCall(SimFunction::Write);
        QCOMPARE(second.acceptedBytes, std::optional<uint32_t>(3));
        QCOMPARE(second.strayBytes, Bytes{9});
        QCOMPARE(plan.Calls(SimFunction::Read), uint64_t{3});
        plan.FailNextCall(SimFunction::Close, 5);
        QCOMPARE(plan.BeginCall(SimFunction::Close).status, std::optional<FT_STATUS>(5));
        plan.Clear();
        QCOMPARE(plan.Calls(SimFunction::Read), uint64_t{0});
        QVERIFY(!plan.BeginCall(SimFunction::Write).acceptedBytes);
    }

    void traceKeepsTheLatestCalls() {
        CallTrace trace;
        trace.SetCapacity(2);
        for (uint8_t byte = 1; byte <= 3; ++byte) {
            trace.Record({.function = SimFunction::Write, .written = {byte}});
        }
        QCOMPARE(trace.WrittenBytes(), (Bytes{2, 3}));
        QCOMPARE(trace.Dropped(), std::size_t{1});
        trace.SetEnabled(false);
        trace.Record({.function = SimFunction::Read, .read = {4}});
        QCOMPARE(trace.CountOf(SimFunction::Read), std::size_t{0});
    }
};

QTEST_GUILESS_MAIN(TestSimEngine)
#include "test_sim_engine.moc"
