/*
 * Checks both ways Delay can wait: running events until a fast enough counter has advanced far
 * enough, or one plain sleep when no such counter exists. The fake clock and pump record which way
 * was taken, so no real time passes.
 */
#include "ports/Delay.h"
#include "support/CountingPump.h"
#include "support/FakeClock.h"

#include <QtTest>

class TestDelay : public QObject {
    Q_OBJECT
private slots:
    void waitsUntilTheCounterShowsTheTime_data() {
        QTest::addColumn<qint64>("msTimes10000");
        QTest::addColumn<qint64>("step");
        QTest::addColumn<int>("passes");
        // 1 MHz counter: P = 1000 counts a millisecond.
        QTest::newRow("0 ms runs events once") << qint64(0) << qint64(1) << 1;
        // 5,000,000 / 10,000 is 500 ms, or 500,000 counts, reached in 500 steps of 1000.
        QTest::newRow("500 ms in 1 ms steps") << qint64(5'000'000) << qint64(1000) << 500;
        // 0.25 ms is 250 counts; steps of 100 first pass that at 300, hence three passes.
        QTest::newRow("fraction of a ms") << qint64(2'500) << qint64(100) << 3;
    }
    void waitsUntilTheCounterShowsTheTime() {
        QFETCH(qint64, msTimes10000);
        QFETCH(qint64, step);
        QFETCH(int, passes);
        FakeClock clock;
        clock.step = step;
        CountingPump pump;
        Delay(clock, pump, msTimes10000);
        QCOMPARE(pump.passes, passes);
        QVERIFY(clock.sleeps.empty());
    }

    void sleepsWithoutACounter_data() {
        QTest::addColumn<bool>("counter");
        QTest::addColumn<qint64>("frequency");
        QTest::newRow("counter unavailable") << false << qint64(1'000'000);
        // 400 counts a second is only 0.4 of a count per millisecond, too coarse to time with.
        QTest::newRow("counter slower than 500 a second") << true << qint64(400);
    }
    void sleepsWithoutACounter() {
        QFETCH(bool, counter);
        QFETCH(qint64, frequency);
        FakeClock clock;
        clock.counterAvailable = counter;
        clock.frequency = frequency;
        CountingPump pump;
        Delay(clock, pump, 5'000'000);
        // The whole wait is a single sleep, with no events run meanwhile.
        QCOMPARE(pump.passes, 0);
        QCOMPARE(clock.sleeps, std::vector<uint32_t>{500});
    }
};

QTEST_MAIN(TestDelay)
#include "test_delay.moc"
