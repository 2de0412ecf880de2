#include "measure/Envelope.h"
#include "measure/LevelHistogram.h"
#include "measure/Power.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using Levels = std::vector<double>;
// Feeds an envelope the readings of one table row.
using Feeding = std::function<void(Envelope&)>;
Q_DECLARE_METATYPE(Levels)
Q_DECLARE_METATYPE(Feeding)
Q_DECLARE_METATYPE(EnvelopeWindow)

namespace {

constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();
constexpr qint64 Second = 1'000'000;
const EnvelopeWindow OneSecondBlocks{EnvelopeWindow::Kind::Block, Second};

Reading Unmeasured(qint64 timeUs, ReadingStatus status) {
    Reading reading;
    reading.timeUs = timeUs;
    reading.status = status;
    return reading;
}

Reading Measured(qint64 timeUs, float levelDbm) {
    Reading reading = Unmeasured(timeUs, ReadingStatus::Ok);
    reading.levelDbm = levelDbm;
    return reading;
}

// One level every millisecond from `fromUs`.
void AddEveryMs(Envelope& envelope, qint64 fromUs, const Levels& levels) {
    for (std::size_t i = 0; i < levels.size(); ++i) {
        envelope.Add(fromUs + static_cast<qint64>(i) * 1000, levels[i]);
    }
}

bool Near(std::optional<double> value, double expected, double tolerance) {
    return value.has_value() && std::abs(*value - expected) <= tolerance;
}

QString Text(std::optional<double> value) {
    return value ? QString::number(*value, 'g', 10) : QStringLiteral("nothing");
}

// 100 readings at 0 dBm among 900 at -30 dBm: a mean of 0.1009 mW.
Envelope TenthAtZero() {
    Envelope envelope;
    for (int i = 0; i < 1000; ++i) {
        envelope.Add(i * 10, i % 10 == 0 ? 0.0 : -30.0);
    }
    return envelope;
}
const double TenthAtZeroMeanDbm = 10.0 * std::log10(0.1009);

} // namespace

class TestEnvelope : public QObject {
    Q_OBJECT
private slots:
    // Peak, mean power and crest factor of known levels in a sliding window.
    void figuresOfKnownLevels_data() {
        QTest::addColumn<Levels>("levels");
        QTest::addColumn<double>("peakDbm");
        QTest::addColumn<double>("averageDbm");
        QTest::newRow("one level") << Levels{-20.0} << -20.0 << -20.0;
        // 1 mW and 0.1 mW average to 0.55 mW.
        QTest::newRow("mean power, not dB") << Levels{0.0, -10.0} << 0.0 << -2.596373105;
        // 10 mW and nine of 1 mW: 1.9 mW.
        QTest::newRow("one peak among many")
            << Levels{0.0, 0.0, 0.0, 0.0, 10.0, 0.0, 0.0, 0.0, 0.0, 0.0} << 10.0 << 2.787536010;
        QTest::newRow("levels not finite are left out")
            << Levels{-30.0, NoValue, std::numeric_limits<double>::infinity(), -30.0} << -30.0
            << -30.0;
        QTest::newRow("beyond the histogram's span, exact")
            << Levels{40.0, -140.0} << 40.0 << 36.98970004;
    }
    void figuresOfKnownLevels() {
        QFETCH(Levels, levels);
        QFETCH(double, peakDbm);
        QFETCH(double, averageDbm);
        Envelope envelope;
        AddEveryMs(envelope, 5000, levels);
        qint64 finite = 0;
        for (const double level : levels) {
            finite += std::isfinite(level) ? 1 : 0;
        }
        QCOMPARE(envelope.Readings(), finite);
        QCOMPARE(envelope.FirstUs(), std::optional<qint64>(5000));
        QVERIFY2(Near(envelope.PeakDbm(), peakDbm, 1e-9), qPrintable(Text(envelope.PeakDbm())));
        QVERIFY2(Near(envelope.AverageDbm(), averageDbm, 1e-6),
                 qPrintable(Text(envelope.AverageDbm())));
        QVERIFY(Near(envelope.CrestFactorDb(), peakDbm - averageDbm, 1e-6));
        QVERIFY(Near(envelope.PeakWatts(), DbmToWatts(peakDbm), DbmToWatts(peakDbm) * 1e-9));
        QVERIFY(
            Near(envelope.AverageWatts(), DbmToWatts(averageDbm), DbmToWatts(averageDbm) * 1e-6));
    }

    // A window without readings has no figures at all, whatever it held before.
    void nothingWithoutReadings_data() {
        QTest::addColumn<EnvelopeWindow>("window");
        QTest::addColumn<Feeding>("feed");
        QTest::newRow("fresh") << EnvelopeWindow{} << Feeding([](Envelope&) {});
        QTest::newRow("only readings that measured nothing")
            << EnvelopeWindow{} << Feeding([](Envelope& e) {
                   e.Add(Unmeasured(0, ReadingStatus::Failed));
                   Reading noLevel = Unmeasured(1000, ReadingStatus::Ok);
                   e.Add(noLevel);
                   e.Add(2000, NoValue);
               });
        QTest::newRow("sliding: a second has gone since")
            << EnvelopeWindow{} << Feeding([](Envelope& e) {
                   e.Add(0, -20.0);
                   e.AdvanceTo(Second);
               });
        QTest::newRow("sliding: a failed reading a second on")
            << EnvelopeWindow{} << Feeding([](Envelope& e) {
                   e.Add(Measured(0, -20.0f));
                   e.Add(Unmeasured(Second, ReadingStatus::Failed));
               });
        QTest::newRow("block: the first still filling")
            << OneSecondBlocks << Feeding([](Envelope& e) {
                   AddEveryMs(e, 0, Levels(1000, -20.0));
                   e.AdvanceTo(Second - 1);
               });
        QTest::newRow("block: the last whole one held none")
            << OneSecondBlocks << Feeding([](Envelope& e) {
                   e.Add(0, -20.0);
                   e.AdvanceTo(2 * Second);
               });
        QTest::newRow("reset") << EnvelopeWindow{} << Feeding([](Envelope& e) {
            e.Add(0, -20.0);
            e.Reset();
        });
        QTest::newRow("a new window") << EnvelopeWindow{} << Feeding([](Envelope& e) {
            e.Add(0, -20.0);
            e.SetWindow({EnvelopeWindow::Kind::Sliding, 2 * Second});
        });
    }
    void nothingWithoutReadings() {
        QFETCH(EnvelopeWindow, window);
        QFETCH(Feeding, feed);
        Envelope envelope(window);
        feed(envelope);
        QCOMPARE(envelope.Readings(), qint64{0});
        QVERIFY(!envelope.FirstUs());
        QVERIFY(!envelope.LastUs());
        QVERIFY(!envelope.PeakDbm());
        QVERIFY(!envelope.PeakWatts());
        QVERIFY(!envelope.AverageDbm());
        QVERIFY(!envelope.AverageWatts());
        QVERIFY(!envelope.CrestFactorDb());
        QVERIFY(!envelope.CcdfDb(1.0));
        QVERIFY(!envelope.CcdfProbability(0.0));
        std::vector<CcdfPoint> curve{{0.5, 1.0}};
        envelope.CollectCcdf(curve);
        QVERIFY(curve.empty());
    }

    // A 1 s sliding window moves on in 20 ms slices: a peak at 0 goes with its slice once the
    // newest reading is a second later. One level a millisecond, the first one 10 dB up.
    void slidingWindowMovesOn_data() {
        QTest::addColumn<qint64>("newestUs");
        QTest::addColumn<qint64>("readings");
        QTest::addColumn<qint64>("firstUs");
        QTest::addColumn<double>("peakDbm");
        QTest::newRow("just under a second")
            << qint64{999'000} << qint64{1000} << qint64{0} << -10.0;
        QTest::newRow("a second: the first slice goes")
            << Second << qint64{981} << qint64{20'000} << -20.0;
        QTest::newRow("the next slice not yet")
            << qint64{1'019'000} << qint64{1000} << qint64{20'000} << -20.0;
        QTest::newRow("the next slice goes")
            << qint64{1'020'000} << qint64{981} << qint64{40'000} << -20.0;
    }
    void slidingWindowMovesOn() {
        QFETCH(qint64, newestUs);
        QFETCH(qint64, readings);
        QFETCH(qint64, firstUs);
        QFETCH(double, peakDbm);
        Envelope envelope;
        envelope.Add(0, -10.0);
        for (qint64 t = 1000; t <= newestUs; t += 1000) {
            envelope.Add(t, -20.0);
        }
        QCOMPARE(envelope.Readings(), readings);
        QCOMPARE(envelope.FirstUs(), std::optional<qint64>(firstUs));
        QCOMPARE(envelope.LastUs(), std::optional<qint64>(newestUs));
        QCOMPARE(envelope.PeakDbm(), std::optional<double>(peakDbm));
        // The histogram lost the peak's level with it: nothing lies 5 dB above -20 dBm.
        QCOMPARE(*envelope.CcdfProbability(-20.0 + 5.0 - *envelope.AverageDbm()) > 0.0,
                 peakDbm > -20.0);
    }

    // Block windows from the first reading on: the figures are the last whole block's, the
    // block filling shows nothing yet.
    void blockWindowReportsTheLastWholeBlock() {
        Envelope envelope({EnvelopeWindow::Kind::Block, 100'000});
        constexpr qint64 Start = 123;
        Levels first(100, -30.0);
        first[50] = 0.0;
        AddEveryMs(envelope, Start, first);
        QCOMPARE(envelope.Readings(), qint64{0});
        AddEveryMs(envelope, Start + 100'000, Levels(100, -10.0));
        // The second block is still filling: its last reading came 99 ms into it.
        QCOMPARE(envelope.Readings(), qint64{100});
        QCOMPARE(envelope.FirstUs(), std::optional<qint64>(Start));
        QCOMPARE(envelope.LastUs(), std::optional<qint64>(Start + 99'000));
        QCOMPARE(envelope.PeakDbm(), std::optional<double>(0.0));
        QVERIFY(Near(envelope.AverageDbm(), 10.0 * std::log10((1.0 + 99e-3) / 100.0), 1e-9));
        QVERIFY(Near(envelope.CcdfProbability(10.0), 0.01, 1e-9));
        envelope.AdvanceTo(Start + 200'000);
        QCOMPARE(envelope.Readings(), qint64{100});
        QCOMPARE(envelope.PeakDbm(), std::optional<double>(-10.0));
        QVERIFY(Near(envelope.CrestFactorDb(), 0.0, 1e-9));
        // The next block held nothing.
        envelope.AdvanceTo(Start + 299'999);
        QCOMPARE(envelope.Readings(), qint64{100});
        envelope.AdvanceTo(Start + 300'000);
        QCOMPARE(envelope.Readings(), qint64{0});
        // Blocks keep their places from the first reading on.
        envelope.Add(Start + 450'000, -5.0);
        envelope.AdvanceTo(Start + 499'999);
        QVERIFY(!envelope.PeakDbm());
        envelope.AdvanceTo(Start + 500'000);
        QCOMPARE(envelope.PeakDbm(), std::optional<double>(-5.0));
    }

    // The clock set back: the window starts afresh. A time without a level that goes back is
    // ignored.
    void timeGoingBack_data() {
        QTest::addColumn<EnvelopeWindow>("window");
        // When the level at 5 s shows: at once in a sliding window, once its block is whole.
        QTest::addColumn<qint64>("showsUs");
        QTest::newRow("sliding") << EnvelopeWindow{} << 5 * Second;
        QTest::newRow("block") << OneSecondBlocks << 6 * Second;
    }
    void timeGoingBack() {
        QFETCH(EnvelopeWindow, window);
        QFETCH(qint64, showsUs);
        Envelope envelope(window);
        envelope.Add(10 * Second, 0.0);
        envelope.Add(5 * Second, -20.0);
        envelope.AdvanceTo(showsUs);
        QCOMPARE(envelope.Readings(), qint64{1});
        QCOMPARE(envelope.PeakDbm(), std::optional<double>(-20.0));
        envelope.AdvanceTo(Second);
        QCOMPARE(envelope.Readings(), qint64{1});
    }

    // The CCDF of a tenth at 0 dBm and the rest at -30 dBm, against the mean of -9.96 dBm: to a
    // bin's width, 0.01 dB. Below one reading's share there is no telling.
    void ccdfOfKnownLevels_data() {
        QTest::addColumn<double>("probability");
        QTest::addColumn<double>("aboveDb");
        const double top = 0.0 - TenthAtZeroMeanDbm;
        const double bottom = -30.0 - TenthAtZeroMeanDbm;
        QTest::newRow("100 %: the lowest") << 1.0 << bottom;
        QTest::newRow("50 %") << 0.5 << bottom;
        QTest::newRow("10 %: the top's share") << 0.1 << top;
        QTest::newRow("1 %") << 0.01 << top;
        QTest::newRow("one reading's share") << 0.001 << top;
        QTest::newRow("below one reading") << 0.0009 << NoValue;
        QTest::newRow("no probability") << 0.0 << NoValue;
        QTest::newRow("above 100 %") << 1.5 << NoValue;
        QTest::newRow("not a number") << NoValue << NoValue;
    }
    void ccdfOfKnownLevels() {
        QFETCH(double, probability);
        QFETCH(double, aboveDb);
        const Envelope envelope = TenthAtZero();
        const std::optional<double> got = envelope.CcdfDb(probability);
        if (std::isnan(aboveDb)) {
            QVERIFY2(!got, qPrintable(Text(got)));
        } else {
            QVERIFY2(Near(got, aboveDb, 0.011), qPrintable(Text(got)));
        }
    }

    void ccdfProbabilityOfKnownLevels_data() {
        QTest::addColumn<double>("aboveDb");
        QTest::addColumn<double>("probability");
        QTest::newRow("far below: all") << -40.0 << 1.0;
        QTest::newRow("between the two: the tenth") << -5.0 << 0.1;
        QTest::newRow("the mean: the tenth") << 0.0 << 0.1;
        QTest::newRow("just under the top") << 9.9 << 0.1;
        QTest::newRow("above the top: none") << 10.0 << 0.0;
        QTest::newRow("not a number") << NoValue << NoValue;
    }
    void ccdfProbabilityOfKnownLevels() {
        QFETCH(double, aboveDb);
        QFETCH(double, probability);
        const Envelope envelope = TenthAtZero();
        const std::optional<double> got = envelope.CcdfProbability(aboveDb);
        if (std::isnan(probability)) {
            QVERIFY(!got);
        } else {
            QVERIFY2(Near(got, probability, 1e-9), qPrintable(Text(got)));
        }
    }

    // The curve goes down to the smallest probability the readings can tell, the levels rising
    // as the probability falls.
    void ccdfCurveStopsAtOneReading_data() {
        QTest::addColumn<int>("readings");
        QTest::addColumn<int>("points");
        QTest::newRow("one: 100 % alone") << 1 << 1;
        QTest::newRow("ten: down to 10 %") << 10 << 4;
        QTest::newRow("a thousand: down to 0.1 %") << 1000 << 10;
        QTest::newRow("ten thousand: down to 0.01 %") << 10000 << 13;
    }
    void ccdfCurveStopsAtOneReading() {
        QFETCH(int, readings);
        QFETCH(int, points);
        Envelope envelope;
        std::mt19937 random(3);
        std::exponential_distribution<double> power;
        for (int i = 0; i < readings; ++i) {
            envelope.Add(i, 10.0 * std::log10(power(random)));
        }
        std::vector<CcdfPoint> curve;
        envelope.CollectCcdf(curve);
        QCOMPARE(static_cast<int>(curve.size()), points);
        for (std::size_t i = 0; i < curve.size(); ++i) {
            QCOMPARE(curve[i].probability, Envelope::CurveProbabilities[i]);
            QCOMPARE(curve[i].aboveAverageDb, *envelope.CcdfDb(curve[i].probability));
            if (i > 0) {
                QVERIFY(curve[i].aboveAverageDb >= curve[i - 1].aboveAverageDb);
            }
        }
    }

    // More readings in a sliding window than it keeps bins for: the oldest slice goes early,
    // peak and all. 1,248,576 readings two a microsecond in a 10 s window of 200 ms slices: the
    // first slice's 400,000 go when the ring is full.
    void fullSlidingWindowDropsItsOldestSlice() {
        Envelope envelope({EnvelopeWindow::Kind::Sliding, 10 * Second});
        constexpr int Total = Envelope::MaxSlidingReadings + 200'000;
        envelope.Add(0, 10.0);
        for (int i = 1; i < Total; ++i) {
            envelope.Add(i / 2, -20.0);
        }
        QCOMPARE(envelope.Readings(), qint64{Total - 400'000});
        QCOMPARE(envelope.FirstUs(), std::optional<qint64>(200'000));
        QCOMPARE(envelope.PeakDbm(), std::optional<double>(-20.0));
        QVERIFY(Near(envelope.CcdfProbability(-0.5), 1.0, 1e-9));

        // Within one slice there is nothing older to drop: the readings beyond the ring are
        // left out.
        Envelope crowded({EnvelopeWindow::Kind::Sliding, Envelope::MinLengthUs});
        for (int i = 0; i < Envelope::MaxSlidingReadings + 10; ++i) {
            crowded.Add(0, i < Envelope::MaxSlidingReadings ? -20.0 : 0.0);
        }
        QCOMPARE(crowded.Readings(), qint64{Envelope::MaxSlidingReadings});
        QCOMPARE(crowded.PeakDbm(), std::optional<double>(-20.0));
    }

    void windowLengthIsHeldWithinItsBounds_data() {
        QTest::addColumn<qint64>("asked");
        QTest::addColumn<qint64>("held");
        QTest::newRow("none") << qint64{0} << Envelope::MinLengthUs;
        QTest::newRow("negative") << qint64{-5} << Envelope::MinLengthUs;
        QTest::newRow("100 ms") << qint64{100'000} << qint64{100'000};
        QTest::newRow("an hour") << qint64{3600} * Second << Envelope::MaxLengthUs;
    }
    void windowLengthIsHeldWithinItsBounds() {
        QFETCH(qint64, asked);
        QFETCH(qint64, held);
        for (const auto kind : {EnvelopeWindow::Kind::Sliding, EnvelopeWindow::Kind::Block}) {
            const Envelope envelope({kind, asked});
            QCOMPARE(envelope.Window().lengthUs, held);
            QCOMPARE(envelope.Window().kind, kind);
        }
    }

    // The histogram's bins: 0.01 dB from -100 dBm, levels beyond the span in the end bins.
    void histogramBins_data() {
        QTest::addColumn<double>("level");
        QTest::addColumn<int>("bin");
        QTest::newRow("the lowest") << -100.0 << 0;
        QTest::newRow("below the span") << -150.0 << 0;
        QTest::newRow("not a number") << NoValue << 0;
        QTest::newRow("within a bin") << -19.995 << 8000;
        QTest::newRow("the top") << 29.995 << LevelHistogram::Bins - 1;
        QTest::newRow("above the span") << 45.0 << LevelHistogram::Bins - 1;
    }
    void histogramBins() {
        QFETCH(double, level);
        QFETCH(int, bin);
        QCOMPARE(LevelHistogram::BinOf(level), bin);
    }

    void histogramCountsOnlyWhatItHolds() {
        LevelHistogram histogram;
        histogram.Add(-1);
        histogram.Add(LevelHistogram::Bins);
        QVERIFY(histogram.Empty());
        histogram.Add(5);
        histogram.Remove(6);
        QCOMPARE(histogram.Count(), qint64{1});
        histogram.Remove(5);
        histogram.Remove(5);
        QCOMPARE(histogram.Count(), qint64{0});
        QCOMPARE(histogram.ShareAbove(-200.0), 0.0);
        QVERIFY(!histogram.LevelWithShareAbove(0.5));
        histogram.Add(7);
        histogram.Clear();
        QVERIFY(histogram.Empty());
        QVERIFY(!histogram.LevelWithShareAbove(1.0));
    }

    // The level at a share and the share at a level are one curve read both ways.
    void histogramReadsBothWays() {
        LevelHistogram histogram;
        std::mt19937 random(17);
        std::normal_distribution<double> level(-40.0, 6.0);
        for (int i = 0; i < 100'000; ++i) {
            histogram.Add(LevelHistogram::BinOf(level(random)));
        }
        for (const double share : {0.999, 0.9, 0.5, 0.1, 0.01, 0.001}) {
            const std::optional<double> at = histogram.LevelWithShareAbove(share);
            QVERIFY(at.has_value());
            QVERIFY2(std::abs(histogram.ShareAbove(*at) - share) < 1e-9,
                     qPrintable(QString::number(share)));
        }
        QCOMPARE(histogram.ShareAbove(-200.0), 1.0);
        QCOMPARE(histogram.ShareAbove(200.0), 0.0);
    }
};

QTEST_GUILESS_MAIN(TestEnvelope)
#include "test_envelope.moc"
