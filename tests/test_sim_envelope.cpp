#include "measure/Envelope.h"
#include "sim/EnvelopeModel.h"
#include "sim/RfSource.h"
#include "support/SteppingSimClock.h"
#include "support/WindowBench.h"

#include <QtTest>

#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace std::chrono_literals;
using Shape = EnvelopeSetup::Shape;
Q_DECLARE_METATYPE(EnvelopeSetup)

namespace {

constexpr double SetLevelDbm = -20.0;
constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

double Db(double factor) {
    return 10.0 * std::log10(factor);
}

// Where the analytic CCDF of each envelope puts `probability` of the power, in dB against the
// mean power; NaN where the law has no finite level.
double AnalyticCcdfDb(const EnvelopeSetup& setup, double probability) {
    switch (setup.shape) {
    case Shape::Steady:
        return 0.0;
    case Shape::TwoTone:
        // Power 1 + cos(theta), theta evenly spread: above y for arccos(y - 1) / pi of the time.
        return Db(1.0 + std::cos(std::numbers::pi * probability));
    case Shape::Keyed: {
        // On at the level, off at the source's floor: the mean is the duty's share of the
        // on-power (the floor's share is 1e-7 of it and counted too).
        const double duty = std::chrono::duration<double>(setup.onTime) /
                            std::chrono::duration<double>(setup.onTime + setup.offTime);
        const double floor = std::pow(10.0, (RfSource::MinimumLevelDbm - SetLevelDbm) / 10.0);
        const double mean = duty + (1.0 - duty) * floor;
        return probability < duty ? Db(1.0 / mean) : Db(floor / mean);
    }
    case Shape::Rayleigh:
        // P(power > x mean) = exp(-x).
        return probability < 1.0 ? Db(-std::log(probability)) : NoValue;
    }
    return NoValue;
}

// The largest departure of the envelope's CCDF from the analytic one over the curve's
// probabilities, wherever the law gives a level.
double WorstCcdfDb(const Envelope& envelope, const EnvelopeSetup& setup) {
    double worst = 0.0;
    for (const double probability : Envelope::CurveProbabilities) {
        const double analytic = AnalyticCcdfDb(setup, probability);
        const std::optional<double> measured = envelope.CcdfDb(probability);
        if (!measured) {
            return std::numeric_limits<double>::infinity();
        }
        if (std::isfinite(analytic)) {
            worst = std::max(worst, std::abs(*measured - analytic));
        }
    }
    return worst;
}

EnvelopeSetup TwoTone(double spacingHz) {
    EnvelopeSetup setup;
    setup.shape = Shape::TwoTone;
    setup.toneSpacingHz = spacingHz;
    return setup;
}

EnvelopeSetup Keyed(SimTime on, SimTime off) {
    EnvelopeSetup setup;
    setup.shape = Shape::Keyed;
    setup.onTime = on;
    setup.offTime = off;
    return setup;
}

EnvelopeSetup Rayleigh(uint32_t seed) {
    EnvelopeSetup setup;
    setup.shape = Shape::Rayleigh;
    setup.seed = seed;
    return setup;
}

} // namespace

// The simulated source's envelopes: their laws, and their statistics as Envelope measures them,
// straight from the source's levels and through the simulated meter in fast mode.
class TestSimEnvelope : public QObject {
    Q_OBJECT
private slots:
    // The power factor at chosen times of each shape.
    void powerFollowsTheShape_data() {
        QTest::addColumn<EnvelopeSetup>("setup");
        QTest::addColumn<qint64>("timeNs");
        QTest::addColumn<double>("factor");
        QTest::newRow("steady") << EnvelopeSetup{} << qint64{123'456'789} << 1.0;
        // 1 kHz apart: the beat's period is 1 ms.
        QTest::newRow("two tones in phase") << TwoTone(1000.0) << qint64{0} << 2.0;
        QTest::newRow("two tones a quarter on") << TwoTone(1000.0) << qint64{250'000} << 1.0;
        QTest::newRow("two tones cancel") << TwoTone(1000.0) << qint64{500'000} << 0.0;
        QTest::newRow("two tones, a day of clock on")
            << TwoTone(1000.0) << qint64{86'400'000'000'000} + 500'000 << 0.0;
        QTest::newRow("keyed at the start") << Keyed(2ms, 3ms) << qint64{0} << 1.0;
        QTest::newRow("keyed, last of on") << Keyed(2ms, 3ms) << qint64{1'999'999} << 1.0;
        QTest::newRow("keyed, first of off") << Keyed(2ms, 3ms) << qint64{2'000'000} << 0.0;
        QTest::newRow("keyed, next period") << Keyed(2ms, 3ms) << qint64{5'000'000} << 1.0;
        QTest::newRow("keyed before the clock's zero") << Keyed(2ms, 3ms) << qint64{-1} << 0.0;
        QTest::newRow("keyed, never off") << Keyed(2ms, 0ms) << qint64{2'500'000} << 1.0;
        QTest::newRow("keyed, never on") << Keyed(0ms, 3ms) << qint64{0} << 0.0;
    }
    void powerFollowsTheShape() {
        QFETCH(EnvelopeSetup, setup);
        QFETCH(qint64, timeNs);
        QFETCH(double, factor);
        EnvelopeModel model;
        QVERIFY(model.Set(setup));
        const double got = model.PowerFactor(SimTime(timeNs));
        QVERIFY2(std::abs(got - factor) < 1e-9, qPrintable(QString::number(got, 'g', 12)));
    }

    void unplayableShapesAreRefused_data() {
        QTest::addColumn<EnvelopeSetup>("setup");
        QTest::newRow("no spacing") << TwoTone(0.0);
        QTest::newRow("negative spacing") << TwoTone(-1000.0);
        QTest::newRow("spacing not a number") << TwoTone(NoValue);
        QTest::newRow("spacing infinite") << TwoTone(std::numeric_limits<double>::infinity());
        QTest::newRow("never on nor off") << Keyed(0ms, 0ms);
        QTest::newRow("negative on time") << Keyed(-1ms, 3ms);
        QTest::newRow("negative off time") << Keyed(1ms, -3ms);
    }
    void unplayableShapesAreRefused() {
        QFETCH(EnvelopeSetup, setup);
        RfSource rf;
        QVERIFY(rf.SetEnvelope(Keyed(1ms, 1ms)));
        QVERIFY(!rf.SetEnvelope(setup));
        QCOMPARE(rf.Envelope().shape, Shape::Keyed);
        QCOMPARE(rf.Envelope().onTime, SimTime(1ms));
    }

    // The source's level at a conversion: the set level moved by the envelope, held within the
    // source's span; nothing at all is the source's floor.
    void sourceLevelIsHeldWithinItsSpan_data() {
        QTest::addColumn<EnvelopeSetup>("setup");
        QTest::addColumn<double>("level");
        QTest::addColumn<qint64>("timeNs");
        QTest::addColumn<double>("expected");
        QTest::newRow("two-tone peak") << TwoTone(1000.0) << -20.0 << qint64{0} << -16.9897;
        QTest::newRow("two-tone null at the floor")
            << TwoTone(1000.0) << -20.0 << qint64{500'000} << RfSource::MinimumLevelDbm;
        QTest::newRow("two-tone peak held at the top")
            << TwoTone(1000.0) << 19.0 << qint64{0} << RfSource::MaximumLevelDbm;
        QTest::newRow("keyed off at the floor")
            << Keyed(1ms, 1ms) << 10.0 << qint64{1'500'000} << RfSource::MinimumLevelDbm;
    }
    void sourceLevelIsHeldWithinItsSpan() {
        QFETCH(EnvelopeSetup, setup);
        QFETCH(double, level);
        QFETCH(qint64, timeNs);
        QFETCH(double, expected);
        RfSource rf;
        rf.SetLevelDbm(level);
        QVERIFY(rf.SetEnvelope(setup));
        QVERIFY(std::abs(rf.NextLevelDbm(SimTime(timeNs)) - expected) < 1e-4);
    }

    // A steady envelope changes nothing a caller sees: the same counts, noise and all, at any
    // time. Queued counts come first and draw nothing from a Rayleigh envelope.
    void steadyAndQueuedCountsAreAsBefore() {
        RfSource before;
        RfSource steady;
        for (RfSource* rf : {&before, &steady}) {
            rf->SetLevelDbm(-31.3);
            rf->SetNoise(3.0, 99);
        }
        QVERIFY(steady.SetEnvelope(EnvelopeSetup{}));
        for (int i = 0; i < 1000; ++i) {
            QCOMPARE(steady.NextCount(SimTime(i * 7919)), before.NextCount());
        }

        RfSource queued;
        RfSource plain;
        QVERIFY(queued.SetEnvelope(Rayleigh(5)));
        QVERIFY(plain.SetEnvelope(Rayleigh(5)));
        queued.QueueCounts({1, 2, 3});
        for (int expected : {1, 2, 3}) {
            QCOMPARE(int{queued.NextCount()}, expected);
        }
        for (int i = 0; i < 100; ++i) {
            QCOMPARE(queued.NextCount(), plain.NextCount());
        }
    }

    // The same seed plays the same noise; another seed other noise.
    void rayleighIsRepeatable() {
        RfSource first;
        RfSource again;
        RfSource other;
        QVERIFY(first.SetEnvelope(Rayleigh(7)));
        QVERIFY(again.SetEnvelope(Rayleigh(7)));
        QVERIFY(other.SetEnvelope(Rayleigh(8)));
        int differing = 0;
        for (int i = 0; i < 100; ++i) {
            const double level = first.NextLevelDbm(SimTime(i));
            QCOMPARE(again.NextLevelDbm(SimTime(i * 3)), level);
            differing += other.NextLevelDbm(SimTime(i)) != level ? 1 : 0;
        }
        QVERIFY(differing > 90);
        // Setting the envelope again starts the draws afresh.
        QVERIFY(again.SetEnvelope(Rayleigh(7)));
        RfSource fresh;
        QVERIFY(fresh.SetEnvelope(Rayleigh(7)));
        QCOMPARE(again.NextLevelDbm({}), fresh.NextLevelDbm({}));
    }

    // A million of the source's own levels, one every 9.001 us of simulated time, into a 10 s
    // window: the crest factor within 0.1 dB of the law's, the CCDF within 0.2 dB of it from
    // 50 % down to 0.01 %, and the probability of the power exceeding the mean within 0.005 of
    // the law's.
    void envelopeMatchesTheLaw_data() {
        QTest::addColumn<EnvelopeSetup>("setup");
        QTest::addColumn<double>("crestDb");
        QTest::addColumn<double>("aboveMean");
        // Every level is the mean: no share of them lies clearly above it.
        QTest::newRow("steady carrier") << EnvelopeSetup{} << 0.0 << NoValue;
        QTest::newRow("two tones 1 kHz apart") << TwoTone(1000.0) << Db(2.0) << 0.5;
        QTest::newRow("keyed 1 ms on, 3 ms off")
            << Keyed(1ms, 3ms) << AnalyticCcdfDb(Keyed(1ms, 3ms), 0.0) << 0.25;
        // The peak of a million exponential draws has no fixed value.
        QTest::newRow("Rayleigh") << Rayleigh(2024) << NoValue << std::exp(-1.0);
    }
    void envelopeMatchesTheLaw() {
        QFETCH(EnvelopeSetup, setup);
        QFETCH(double, crestDb);
        QFETCH(double, aboveMean);
        RfSource rf;
        rf.SetLevelDbm(SetLevelDbm);
        QVERIFY(rf.SetEnvelope(setup));
        Envelope envelope({EnvelopeWindow::Kind::Sliding, Envelope::MaxLengthUs});
        constexpr int Readings = 1'000'000;
        // Relatively prime to the beat's and the keying's periods: the phases spread evenly.
        constexpr SimTime step = 9001ns;
        for (int i = 0; i < Readings; ++i) {
            const SimTime at = i * step;
            envelope.Add(std::chrono::duration_cast<std::chrono::microseconds>(at).count(),
                         rf.NextLevelDbm(at));
        }
        QCOMPARE(envelope.Readings(), qint64{Readings});
        const std::optional<double> crest = envelope.CrestFactorDb();
        QVERIFY(crest.has_value());
        const double crestOff = std::isfinite(crestDb) ? std::abs(*crest - crestDb) : 0.0;
        const double ccdfOff = WorstCcdfDb(envelope, setup);
        qInfo("crest %.4f dB (off by %.4f), CCDF off by at most %.4f dB", *crest, crestOff,
              ccdfOff);
        QVERIFY(crestOff <= 0.1);
        QVERIFY(ccdfOff <= 0.2);
        if (std::isfinite(aboveMean)) {
            QVERIFY(std::abs(*envelope.CcdfProbability(0.0) - aboveMean) <= 0.005);
        }
    }

    // Through the simulated meter in fast mode, behind Start: the detector's curve, the 12-bit
    // count's 1/40 dB steps and the calibration's conversion back to a level. 46,000 readings,
    // the CCDF from 50 % down to 0.1 %: at 0.1 % the CCDF of 46,000 Rayleigh readings has a
    // standard error of about 0.09 dB, so 0.3 dB is some three of them with a count's step.
    // The tones' crest factor stays within 0.1 dB: the count's step moves the peak by 0.0125 dB
    // at most, and a conversion every 20 us comes within a hundredth of a dB of the beat's top.
    void meterInFastModeShowsTheEnvelope_data() {
        QTest::addColumn<EnvelopeSetup>("setup");
        QTest::addColumn<double>("crestDb");
        QTest::newRow("steady carrier") << EnvelopeSetup{} << 0.0;
        QTest::newRow("two tones 1234.5 Hz apart") << TwoTone(1234.5) << Db(2.0);
        QTest::newRow("Rayleigh") << Rayleigh(77) << NoValue;
    }
    void meterInFastModeShowsTheEnvelope() {
        QFETCH(EnvelopeSetup, setup);
        QFETCH(double, crestDb);
        SteppingSimClock simClock;
        WindowBench b([&](SimulatedD2xx& sim) {
            sim.Adc().SetConversionTime(SerialAdc::TypicalConversionTime);
            sim.Link().SetClock(&simClock);
            sim.Rf().SetLevelDbm(SetLevelDbm);
            QVERIFY(sim.Rf().SetEnvelope(setup));
        });
        constexpr int Passes = 1000;
        Envelope envelope({EnvelopeWindow::Kind::Sliding, Envelope::MaxLengthUs});
        qint64 readings = 0;
        connect(&b.form.Measuring().Feed(), &ReadingFeed::readingTaken, this,
                [&](const Reading& reading) {
                    // The readings' own times come from the wall clock; one a microsecond
                    // keeps the run within the window however long it takes.
                    QVERIFY(reading.Measured());
                    envelope.Add(readings++, static_cast<double>(*reading.levelDbm));
                });
        b.form.Measuring().Options().SetSpeed(MeasuringSpeed::Fast);
        b.pump.onPass = [&b](int pass) {
            if (pass == Passes) {
                b.Click("cmdStop");
            }
        };
        b.Click("cmdContinuous");
        QVERIFY(readings >= 40'000);
        QCOMPARE(envelope.Readings(), readings);
        const double crest = *envelope.CrestFactorDb();
        double worstCcdf = 0.0;
        for (const double probability : Envelope::CurveProbabilities) {
            if (probability >= 1.0 || probability < 1e-3) {
                continue;
            }
            worstCcdf = std::max(worstCcdf, std::abs(*envelope.CcdfDb(probability) -
                                                     AnalyticCcdfDb(setup, probability)));
        }
        qInfo("%lld readings: average %.4f dBm, crest %.4f dB, CCDF off by at most %.4f dB",
              readings, *envelope.AverageDbm(), crest, worstCcdf);
        QVERIFY(std::abs(*envelope.AverageDbm() - SetLevelDbm) <= 0.1);
        if (std::isfinite(crestDb)) {
            QVERIFY(std::abs(crest - crestDb) <= 0.1);
        }
        QVERIFY(worstCcdf <= 0.3);
    }
};

QTEST_MAIN(TestSimEnvelope)
#include "test_sim_envelope.moc"
