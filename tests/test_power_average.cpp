/*
 * Feeds PowerAverage sequences of levels and checks the mean that Add returns. The tests cover the
 * window set by SetCount, its limits, input that is not finite and the rounding left by long runs.
 * Each starts with a fresh object and sets the count before adding levels.
 */
#include "measure/PowerAverage.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

using Levels = std::vector<double>;
Q_DECLARE_METATYPE(Levels)

// The moving mean in the power domain behind the averaging count.
class TestPowerAverage : public QObject {
    Q_OBJECT
private slots:
    void meanOfTheNewestLevels_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<Levels>("levels");
        QTest::addColumn<double>("meanDbm");
        QTest::newRow("one: the level itself") << 1 << Levels{-3.0, -17.25} << -17.25;
        // 1 mW and 0.1 mW average to 0.55 mW.
        QTest::newRow("power, not dB") << 2 << Levels{0.0, -10.0} << -2.596373105;
        QTest::newRow("window not yet full") << 4 << Levels{0.0, -10.0} << -2.596373105;
        // The 100 mW of the first level has left the two-level window, so only the two 0.1 mW
        // levels count.
        QTest::newRow("oldest level drops out") << 2 << Levels{20.0, -10.0, -10.0} << -10.0;
        QTest::newRow("equal levels stay") << 1024 << Levels(3000, -42.5) << -42.5;
        QTest::newRow("count above the limit is the limit")
            << 5000 << Levels(PowerAverage::MaxCount, -30.0) << -30.0;
        QTest::newRow("count below 1 is 1") << -7 << Levels{-1.0, -2.0} << -2.0;
        // NaN takes no place in the window: 1 mW and 0.1 mW still fill it and give 0.55 mW.
        QTest::newRow("not finite is left out")
            << 2 << Levels{0.0, std::numeric_limits<double>::quiet_NaN(), -10.0} << -2.596373105;
    }
    void meanOfTheNewestLevels() {
        QFETCH(int, count);
        QFETCH(Levels, levels);
        QFETCH(double, meanDbm);
        PowerAverage average;
        average.SetCount(count);
        std::optional<double> mean;
        for (const double level : levels) {
            mean = average.Add(level);
        }
        QVERIFY(mean.has_value());
        QVERIFY2(std::abs(*mean - meanDbm) < 1e-6, qPrintable(QString::number(*mean, 'g', 12)));
    }

    // Long runs of a level sliding out must not leave rounding debris behind.
    void runningSumDoesNotDrift() {
        PowerAverage average;
        average.SetCount(16);
        // 1000 mW and 1e-6 mW alternate, nine decades apart, so an error tiny beside the large
        // power would swamp the small one. The sixteen levels added afterwards push out every
        // large one.
        for (int i = 0; i < 100000; ++i) {
            average.Add(i % 2 == 0 ? 30.0 : -60.0);
        }
        std::optional<double> mean;
        for (int i = 0; i < 16; ++i) {
            mean = average.Add(-60.0);
        }
        QVERIFY(std::abs(*mean - -60.0) < 1e-9);
    }

    void nothingBeforeTheFirstLevel() {
        PowerAverage average;
        average.SetCount(8);
        // The infinite level is left out, so there is still nothing to average.
        QVERIFY(!average.Add(std::numeric_limits<double>::infinity()).has_value());
    }
};

QTEST_GUILESS_MAIN(TestPowerAverage)
#include "test_power_average.moc"
