#include "calibration/AverageReadings.h"
#include "support/MeterBench.h"

#include <QtTest>

#include <vector>

Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(StatusColour)

namespace {

using Bench = MeterBench;

std::vector<int> Counts(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int> counts;
    for (const auto& [times, count] : runs) {
        counts.insert(counts.end(), static_cast<size_t>(times), count);
    }
    return counts;
}

} // namespace

class TestAverageReadings : public QObject {
    Q_OBJECT
private slots:
    void roundsMeanHalfUp_data() {
        QTest::addColumn<std::vector<int>>("counts");
        QTest::addColumn<float>("mean");
        QTest::newRow("16 x 100, 16 x 101") << Counts({{16, 100}, {16, 101}}) << 101.0f;
        QTest::newRow("15 x 100, 17 x 101") << Counts({{15, 100}, {17, 101}}) << 101.0f;
        QTest::newRow("17 x 100, 15 x 101") << Counts({{17, 100}, {15, 101}}) << 100.0f;
        QTest::newRow("16 x 101, 16 x 100") << Counts({{16, 101}, {16, 100}}) << 101.0f;
        QTest::newRow("32 x 2556") << Counts({{32, 2556}}) << 2556.0f;
        QTest::newRow("32 x 1") << Counts({{32, 1}}) << 1.0f;
        QTest::newRow("32 x 4095") << Counts({{32, 4095}}) << 4095.0f;
        QTest::newRow("31 x 1, 1 x 17") << Counts({{31, 1}, {1, 17}}) << 2.0f;
        QTest::newRow("31 x 1, 1 x 16") << Counts({{31, 1}, {1, 16}}) << 1.0f;
    }
    void roundsMeanHalfUp() {
        QFETCH(std::vector<int>, counts);
        QFETCH(float, mean);
        Bench bench;
        bench.link.OpenDevice();
        QVERIFY(bench.state.DeviceOpen);
        bench.sim.Rf().QueueCounts(counts);
        const int conversionsBefore = bench.sim.Adc().Conversions();

        const std::optional<float> result =
            AverageReadings(bench.state, bench.link, bench.pump, bench.prompts);

        QVERIFY(result.has_value());
        QCOMPARE(*result, mean);
        QCOMPARE(bench.sim.Adc().Conversions() - conversionsBefore, 32);
        QCOMPARE(bench.sim.Rf().QueuedCounts(), size_t{0});
    }

    void stopsMeasuringAndRunsEventsOnceBeforeReading() {
        Bench bench;
        bench.link.OpenDevice();
        QVERIFY(bench.state.DeviceOpen);
        bench.state.StopRequested = false;
        bench.sim.Rf().QueueCounts(Counts({{32, 1000}}));
        const int conversionsBefore = bench.sim.Adc().Conversions();
        int conversionsAtPass = -1;
        bool stopSetAtPass = false;
        bench.pump.onPass = [&](int) {
            conversionsAtPass = bench.sim.Adc().Conversions();
            stopSetAtPass = bench.state.StopRequested;
        };

        const std::optional<float> result =
            AverageReadings(bench.state, bench.link, bench.pump, bench.prompts);

        QCOMPARE(result, std::optional<float>(1000.0f));
        QVERIFY(bench.state.StopRequested);
        QCOMPARE(bench.pump.passes, 1);
        QVERIFY(stopSetAtPass);
        QCOMPARE(conversionsAtPass, conversionsBefore);
        // StopRequested is set throughout, yet every reading is taken.
        QCOMPARE(bench.sim.Adc().Conversions() - conversionsBefore, 32);
    }

    // A point made from failed readings would skew every later level: the first failed or empty
    // reading ends the measurement with no value and one message.
    void failedReadingEndsTheMeasurement_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<StatusColour>("colour");
        QTest::addColumn<QString>("status");
        const QString noReading = MeterLink::NoReadingText;
        QTest::newRow("write fails")
            << "write" << StatusColour::Red << "FT-Write - General IO Error";
        QTest::newRow("ADC power off") << "unpowered" << StatusColour::Yellow << noReading;
        QTest::newRow("module falls silent") << "silent" << StatusColour::Yellow << noReading;
    }
    void failedReadingEndsTheMeasurement() {
        QFETCH(QString, fault);
        QFETCH(StatusColour, colour);
        QFETCH(QString, status);
        Bench bench;
        bench.OpenMeter();
        // Four good readings of four writes each, then the fifth fails.
        std::vector<int> counts = Counts({{4, 1000}, {28, 1001}});
        if (fault == "write") {
            bench.sim.Faults().FailCall(SimFunction::Write, 17, FT_IO_ERROR);
        } else if (fault == "unpowered") {
            // No ready bit and a count of 0 from the first reading on.
            bench.sim.Adc().SetPowered(false);
        } else {
            bench.sim.Faults().NeverAnswer(18);
        }
        bench.sim.Rf().QueueCounts(counts);

        const std::optional<float> result =
            AverageReadings(bench.state, bench.link, bench.pump, bench.prompts);

        QVERIFY(!result.has_value());
        QCOMPARE(int(bench.prompts.shown.size()), 1);
        QCOMPARE(bench.view.colour, colour);
        QCOMPARE(bench.view.status, status);
        QVERIFY(bench.state.StopRequested);
        QVERIFY(bench.sim.Rf().QueuedCounts() >= size_t{27});
    }

    void meterNotOpenChangesNothing() {
        Bench bench;
        bench.sim.Rf().QueueCounts(Counts({{32, 1000}}));

        const std::optional<float> result =
            AverageReadings(bench.state, bench.link, bench.pump, bench.prompts);

        QVERIFY(!result.has_value());
        QVERIFY(!bench.state.StopRequested);
        QCOMPARE(bench.pump.passes, 0);
        QVERIFY(bench.sim.Trace().Calls().empty());
        QCOMPARE(bench.sim.Rf().QueuedCounts(), size_t{32});
        QCOMPARE(bench.view.status, QStringLiteral("DLP2232M module status"));
    }

    void countText_data() {
        QTest::addColumn<float>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0f << "0";
        QTest::newRow("four digits") << 2556.0f << "2556";
        QTest::newRow("no group separator") << 4095.0f << "4095";
        QTest::newRow("two digits") << 16.0f << "16";
    }
    void countText() {
        QFETCH(float, count);
        QFETCH(QString, text);
        QCOMPARE(CountText(count), text);
    }
};

QTEST_GUILESS_MAIN(TestAverageReadings)
#include "test_average_readings.moc"
