#include "measure/LevelSpread.h"
#include "measure/Uncertainty.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

using Levels = std::vector<double>;
using OptionalDb = std::optional<double>;
Q_DECLARE_METATYPE(Levels)
Q_DECLARE_METATYPE(OptionalDb)
Q_DECLARE_METATYPE(UncertaintyInputs)

namespace {

constexpr double Infinite = std::numeric_limits<double>::infinity();
constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

QString TwoDecimals(double db) {
    return QString::number(db, 'f', 2);
}

bool Near(double actual, double expected) {
    return std::abs(actual - expected) < 1e-9;
}

// The sample standard deviation, summed plainly.
double PlainSpread(const Levels& levels) {
    const double mean = std::accumulate(levels.begin(), levels.end(), 0.0) / levels.size();
    double squares = 0.0;
    for (const double level : levels) {
        squares += (level - mean) * (level - mean);
    }
    return std::sqrt(squares / (levels.size() - 1));
}

Levels Then(Levels levels, double last) {
    levels.push_back(last);
    return levels;
}

UncertaintyInputs Inputs(const std::function<void(UncertaintyInputs&)>& change) {
    UncertaintyInputs inputs;
    inputs.readingSpreadDb = 0.0;
    change(inputs);
    return inputs;
}

} // namespace

// The level's 95 % interval: its terms, how they combine, and the spread of the readings.
class TestUncertainty : public QObject {
    Q_OBJECT
private slots:
    void mismatchLimits_data() {
        QTest::addColumn<double>("sourceReturnLossDb");
        QTest::addColumn<double>("sensorReturnLossDb");
        QTest::addColumn<QString>("upperDb");
        QTest::addColumn<QString>("lowerDb");
        // |G| 0.1 and 0.316: the product 0.0316 gives +0.270 and -0.279 dB.
        QTest::newRow("20 dB and 10 dB") << 20.0 << 10.0 << "0.27"
                                         << "-0.28";
        QTest::newRow("either way round") << 10.0 << 20.0 << "0.27"
                                          << "-0.28";
        QTest::newRow("20 dB and 20 dB") << 20.0 << 20.0 << "0.09"
                                         << "-0.09";
        QTest::newRow("10 dB and 10 dB") << 10.0 << 10.0 << "0.83"
                                         << "-0.92";
        QTest::newRow("total reflection and 20 dB") << 0.0 << 20.0 << "0.83"
                                                    << "-0.92";
        QTest::newRow("a perfect match") << Infinite << 6.0 << "0.00"
                                         << "0.00";
        QTest::newRow("both total") << 0.0 << 0.0 << "6.02"
                                    << "-inf";
    }
    void mismatchLimits() {
        QFETCH(double, sourceReturnLossDb);
        QFETCH(double, sensorReturnLossDb);
        QFETCH(QString, upperDb);
        QFETCH(QString, lowerDb);
        const MismatchLimits limits = MismatchLimitsDb(sourceReturnLossDb, sensorReturnLossDb);
        QCOMPARE(TwoDecimals(limits.upperDb), upperDb);
        QCOMPARE(TwoDecimals(limits.lowerDb), lowerDb);
    }

    void budget_data() {
        QTest::addColumn<UncertaintyInputs>("inputs");
        QTest::addColumn<double>("calibrationDb");
        QTest::addColumn<double>("levelDb");
        QTest::addColumn<double>("frequencyDb");
        QTest::addColumn<double>("mismatchDb");
        QTest::addColumn<OptionalDb>("noiseDb");
        QTest::addColumn<OptionalDb>("totalDb");

        QTest::newRow("at a grid point, matched, no noise")
            << Inputs([](UncertaintyInputs&) {}) << 0.1 << 0.0 << 0.0 << 0.0 << OptionalDb(0.0)
            << OptionalDb(0.1);
        QTest::newRow("spread not yet known")
            << Inputs([](UncertaintyInputs& in) { in.readingSpreadDb.reset(); }) << 0.1 << 0.0
            << 0.0 << 0.0 << OptionalDb() << OptionalDb();
        // 0.2 dB over the square root of 4 readings is 0.1 dB; 1.96 of it is 0.196 dB.
        QTest::newRow("noise of an average") << Inputs([](UncertaintyInputs& in) {
            in.readingSpreadDb = 0.2;
            in.averagingCount = 4;
        }) << 0.1 << 0.0 << 0.0 << 0.0 << OptionalDb(0.196)
                                             << OptionalDb(0.22003636063160106);
        // 0.05 dB/dB x 0.5 dB = 0.025 dB, rectangular: 1.96 x 0.025 / sqrt(3).
        QTest::newRow("midway between 1 dB levels") << Inputs([](UncertaintyInputs& in) {
            in.calibrationDb = 0.0;
            in.levelDistanceDb = -0.5;
        }) << 0.0 << 0.028290163190291664 << 0.0 << 0.0
                                                    << OptionalDb(0.0)
                                                    << OptionalDb(0.028290163190291664);
        // Half an octave either way: 0.2 dB/octave x 0.5 = 0.1 dB, rectangular.
        QTest::newRow("half an octave above") << Inputs([](UncertaintyInputs& in) {
            in.calibrationDb = 0.0;
            in.frequencyRatio = std::sqrt(2.0);
        }) << 0.0 << 0.0 << 0.11316065276116666
                                              << 0.0 << OptionalDb(0.0)
                                              << OptionalDb(0.11316065276116666);
        QTest::newRow("half an octave below") << Inputs([](UncertaintyInputs& in) {
            in.calibrationDb = 0.0;
            in.frequencyRatio = 1.0 / std::sqrt(2.0);
        }) << 0.0 << 0.0 << 0.11316065276116666
                                              << 0.0 << OptionalDb(0.0)
                                              << OptionalDb(0.11316065276116666);
        QTest::newRow("a law of its own") << Inputs([](UncertaintyInputs& in) {
            in.calibrationDb = 0.0;
            in.levelDistanceDb = 2.0;
            in.frequencyRatio = 4.0;
            in.interpolation = {0.1, 0.5};
        }) << 0.0 << 1.96 * 0.2 / std::sqrt(3.0)
                                          << 1.96 * 1.0 / std::sqrt(3.0) << 0.0 << OptionalDb(0.0)
                                          << OptionalDb(1.96 * std::sqrt((0.04 + 1.0) / 3.0));
        // The larger limit, 0.279 dB, U-shaped: 1.96 x 0.279 / sqrt(2).
        QTest::newRow("mismatch of 20 dB and 10 dB") << Inputs([](UncertaintyInputs& in) {
            in.calibrationDb = 0.0;
            in.sourceReturnLossDb = 20.0;
            in.sensorReturnLossDb = 10.0;
        }) << 0.0 << 0.0 << 0.0 << 0.38682489175016593
                                                     << OptionalDb(0.0)
                                                     << OptionalDb(0.38682489175016593);
        QTest::newRow("all of them") << Inputs([](UncertaintyInputs& in) {
            in.levelDistanceDb = 0.5;
            in.frequencyRatio = std::sqrt(2.0);
            in.sourceReturnLossDb = 20.0;
            in.sensorReturnLossDb = 10.0;
            in.readingSpreadDb = 0.2;
            in.averagingCount = 4;
        }) << 0.1 << 0.028290163190291664
                                     << 0.11316065276116666 << 0.38682489175016593
                                     << OptionalDb(0.196) << OptionalDb(0.4600599564667569);
    }
    void budget() {
        QFETCH(UncertaintyInputs, inputs);
        QFETCH(double, calibrationDb);
        QFETCH(double, levelDb);
        QFETCH(double, frequencyDb);
        QFETCH(double, mismatchDb);
        QFETCH(OptionalDb, noiseDb);
        QFETCH(OptionalDb, totalDb);

        const std::optional<UncertaintyBudget> budget = LevelUncertainty(inputs);

        QVERIFY(budget.has_value());
        QVERIFY2(Near(budget->calibrationDb, calibrationDb),
                 qPrintable(QString::number(budget->calibrationDb, 'g', 17)));
        QVERIFY2(Near(budget->levelInterpolationDb, levelDb),
                 qPrintable(QString::number(budget->levelInterpolationDb, 'g', 17)));
        QVERIFY2(Near(budget->frequencyInterpolationDb, frequencyDb),
                 qPrintable(QString::number(budget->frequencyInterpolationDb, 'g', 17)));
        QVERIFY2(Near(budget->mismatchDb, mismatchDb),
                 qPrintable(QString::number(budget->mismatchDb, 'g', 17)));
        QCOMPARE(budget->noiseDb.has_value(), noiseDb.has_value());
        QCOMPARE(budget->totalDb.has_value(), totalDb.has_value());
        if (totalDb) {
            QVERIFY2(Near(*budget->noiseDb, *noiseDb),
                     qPrintable(QString::number(*budget->noiseDb, 'g', 17)));
            QVERIFY2(Near(*budget->totalDb, *totalDb),
                     qPrintable(QString::number(*budget->totalDb, 'g', 17)));
        }
    }

    void refusesInputsOutOfRange_data() {
        QTest::addColumn<UncertaintyInputs>("inputs");
        QTest::newRow("calibration below 0")
            << Inputs([](UncertaintyInputs& in) { in.calibrationDb = -0.1; });
        QTest::newRow("calibration not a number")
            << Inputs([](UncertaintyInputs& in) { in.calibrationDb = NotANumber; });
        QTest::newRow("level distance infinite")
            << Inputs([](UncertaintyInputs& in) { in.levelDistanceDb = Infinite; });
        QTest::newRow("frequency ratio 0")
            << Inputs([](UncertaintyInputs& in) { in.frequencyRatio = 0.0; });
        QTest::newRow("frequency ratio below 0")
            << Inputs([](UncertaintyInputs& in) { in.frequencyRatio = -2.0; });
        QTest::newRow("slope below 0")
            << Inputs([](UncertaintyInputs& in) { in.interpolation.levelSlopeDbPerDb = -1.0; });
        QTest::newRow("source return loss 0 dB")
            << Inputs([](UncertaintyInputs& in) { in.sourceReturnLossDb = 0.0; });
        QTest::newRow("sensor return loss below 0")
            << Inputs([](UncertaintyInputs& in) { in.sensorReturnLossDb = -3.0; });
        QTest::newRow("return loss not a number")
            << Inputs([](UncertaintyInputs& in) { in.sensorReturnLossDb = NotANumber; });
        QTest::newRow("spread below 0")
            << Inputs([](UncertaintyInputs& in) { in.readingSpreadDb = -0.1; });
        QTest::newRow("no averaging count")
            << Inputs([](UncertaintyInputs& in) { in.averagingCount = 0; });
    }
    void refusesInputsOutOfRange() {
        QFETCH(UncertaintyInputs, inputs);
        QVERIFY(!LevelUncertainty(inputs).has_value());
    }

    void spread_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<Levels>("levels");
        QTest::addColumn<OptionalDb>("spreadDb");
        QTest::newRow("nothing") << 8 << Levels{} << OptionalDb();
        QTest::newRow("one level") << 8 << Levels{-30.0} << OptionalDb();
        QTest::newRow("two levels") << 8 << Levels{-30.0, -31.0} << OptionalDb(std::sqrt(0.5));
        QTest::newRow("window not full")
            << 8 << Levels{-30.0, -31.0, -29.0, -30.0} << OptionalDb(std::sqrt(2.0 / 3.0));
        QTest::newRow("oldest levels drop out")
            << 3 << Levels{10.0, -50.0, -30.0, -31.0, -29.0} << OptionalDb(1.0);
        QTest::newRow("equal levels") << 4 << Levels(50, -42.5) << OptionalDb(0.0);
        QTest::newRow("not finite is left out")
            << 3 << Levels{-30.0, NotANumber, -31.0, Infinite, -29.0} << OptionalDb(1.0);
        QTest::newRow("count below 2 is 2")
            << 0 << Levels{-5.0, -30.0, -31.0} << OptionalDb(std::sqrt(0.5));
        QTest::newRow("count above the limit is the limit")
            << 5000 << Then(Levels(LevelSpread::MaxCount, -3.0), 100.0)
            << OptionalDb(PlainSpread(Then(Levels(LevelSpread::MaxCount - 1, -3.0), 100.0)));
    }
    void spread() {
        QFETCH(int, count);
        QFETCH(Levels, levels);
        QFETCH(OptionalDb, spreadDb);
        LevelSpread spread;
        spread.SetCount(count);
        for (const double level : levels) {
            spread.Add(level);
        }
        const OptionalDb actual = spread.SpreadDb();
        QCOMPARE(actual.has_value(), spreadDb.has_value());
        if (spreadDb) {
            QVERIFY2(std::abs(*actual - *spreadDb) < 1e-9, qPrintable(QString::number(*actual)));
        }
    }

    // A window sliding over a long run agrees with the plain sum over the same levels at every
    // step, including the levels just after a window's worth, where the sums start afresh.
    void slidingAgreesWithThePlainSum() {
        constexpr int Count = 16;
        LevelSpread spread;
        spread.SetCount(Count);
        Levels all;
        for (int i = 0; i < 5000; ++i) {
            // A big step now and then, to show rounding left behind.
            const double level = (i / 700) % 2 == 0 ? -60.0 + 0.01 * (i % 7) : 20.0 - 0.3 * (i % 5);
            all.push_back(level);
            spread.Add(level);
            const auto first = all.end() - std::min<int>(Count, static_cast<int>(all.size()));
            const Levels window(first, all.end());
            if (window.size() < 2) {
                continue;
            }
            const double expected = PlainSpread(window);
            QVERIFY2(std::abs(*spread.SpreadDb() - expected) < 1e-9,
                     qPrintable(QStringLiteral("level %1: %2 instead of %3")
                                    .arg(i)
                                    .arg(*spread.SpreadDb(), 0, 'g', 12)
                                    .arg(expected, 0, 'g', 12)));
        }
    }

    void resetStartsAfresh() {
        LevelSpread spread;
        spread.SetCount(4);
        spread.Add(-10.0);
        spread.Add(-20.0);
        spread.Reset();
        spread.Add(-30.0);
        QVERIFY(!spread.SpreadDb().has_value());
        QCOMPARE(spread.Filled(), 1);
        spread.Add(-32.0);
        QVERIFY(Near(*spread.SpreadDb(), std::sqrt(2.0)));
    }
};

QTEST_GUILESS_MAIN(TestUncertainty)
#include "test_uncertainty.moc"
