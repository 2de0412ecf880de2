#include "sim/EnvelopeModel.h"
#include "support/RemoteBench.h"
#include "support/SteppingSimClock.h"

#include <QtEndian>
#include <QtTest>

#include <chrono>
#include <cmath>

using namespace std::chrono_literals;
using Shape = EnvelopeSetup::Shape;
Q_DECLARE_METATYPE(EnvelopeSetup)

namespace {

const QByteArray NoError = "0,\"No error\"";
const QByteArray NoNumber = "9.91E+37";
constexpr double SetLevelDbm = -20.0;

double Db(double factor) {
    return 10.0 * std::log10(factor);
}

// The simulated meter in fast mode playing `setup`, behind the instrument.
struct EnvelopeBench {
    explicit EnvelopeBench(const EnvelopeSetup& setup)
        : b([this, setup](SimulatedD2xx& sim) {
              sim.Adc().SetConversionTime(SerialAdc::TypicalConversionTime);
              sim.Link().SetClock(&simClock);
              sim.Rf().SetLevelDbm(SetLevelDbm);
              QVERIFY(sim.Rf().SetEnvelope(setup));
          }) {
        QObject::connect(
            &b.window.form.Measuring().Feed(), &ReadingFeed::readingTaken, &b.window.form,
            [this](const Reading& reading) { measured += reading.Measured() ? 1 : 0; });
    }

    // INIT:CONT ON for `passes` more passes of the loop (a fast batch each), then ABOR.
    void Measure(int passes) {
        const int last = b.window.pump.passes + passes;
        b.onPass = [this, last](int pass) {
            if (pass == last) {
                b.session.Receive("ABOR\n");
            }
        };
        b.Exchange("INIT:CONT ON", 0);
        b.onPass = {};
    }

    double Number(const QByteArray& query) {
        bool ok = false;
        const double value = b.Ask(query).toDouble(&ok);
        return ok ? value : std::nan("");
    }

    SteppingSimClock simClock;
    RemoteBench b;
    qint64 measured = 0;
};

struct Pair {
    qint64 offsetUs = 0;
    double levelDbm = 0.0;
};

// CAPT:DATA?'s ASCII answer as pairs; empty when it is not pairs of numbers.
QList<Pair> AsciiPairs(const QByteArray& answer) {
    const QList<QByteArray> fields = answer.trimmed().split(',');
    QList<Pair> pairs;
    if (fields.size() % 2 != 0) {
        return {};
    }
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        bool offsetOk = false;
        bool levelOk = false;
        const Pair pair{fields[i].toLongLong(&offsetOk), fields[i + 1].toDouble(&levelOk)};
        if (!offsetOk || !levelOk) {
            return {};
        }
        pairs << pair;
    }
    return pairs;
}

// A definite-length block of big-endian doubles, read as pairs.
QList<Pair> BlockPairs(const QByteArray& answer) {
    const QByteArray block = answer.endsWith('\n') ? answer.chopped(1) : answer;
    if (!block.startsWith('#') || block.size() < 2) {
        return {};
    }
    const int digits = block.mid(1, 1).toInt();
    const qsizetype length = block.mid(2, digits).toLongLong();
    const QByteArray data = block.mid(2 + digits);
    if (data.size() != length || length % 16 != 0) {
        return {};
    }
    QList<Pair> pairs;
    for (qsizetype i = 0; i < length; i += 16) {
        pairs << Pair{static_cast<qint64>(qFromBigEndian<double>(data.constData() + i)),
                      qFromBigEndian<double>(data.constData() + i + 8)};
    }
    return pairs;
}

} // namespace

// The envelope's figures and the burst capture over SCPI, on the simulated meter in fast mode.
class TestScpiEnvelope : public QObject {
    Q_OBJECT
private slots:
    // Peak, PEP, average, crest factor and the CCDF of each simulated shape, as the detector,
    // the 12-bit count and the calibration let the meter see it: the tones' beat peaks 3.01 dB
    // over their mean and half their power lies above it; a carrier keyed on half the time
    // peaks 3.01 dB over its mean too, with the off half at the meter's floor.
    void figuresOfTheSimulatedShapes_data() {
        QTest::addColumn<EnvelopeSetup>("setup");
        QTest::addColumn<double>("crestDb");
        QTest::addColumn<double>("percentAboveAverage");
        QTest::newRow("steady carrier") << Shaped(Shape::Steady) << 0.0 << std::nan("");
        QTest::newRow("two tones") << Shaped(Shape::TwoTone) << Db(2.0) << 50.0;
        QTest::newRow("keyed 2 ms on, 2 ms off") << Shaped(Shape::Keyed) << Db(2.0) << 50.0;
    }
    void figuresOfTheSimulatedShapes() {
        QFETCH(EnvelopeSetup, setup);
        QFETCH(double, crestDb);
        QFETCH(double, percentAboveAverage);
        EnvelopeBench e(setup);
        // Every reading of the run in the window, however slow the machine.
        e.b.Tell("SENS:SPE FAST;CALC:ENV:WIND MAX");
        e.Measure(300);
        QVERIFY(e.measured >= 10'000);
        QCOMPARE(e.b.Ask("CALC:ENV:COUN?").toLongLong(), e.measured);
        const double peak = e.Number("CALC:ENV:PEAK?");
        const double average = e.Number("CALC:ENV:AVER?");
        const double crest = e.Number("CALC:ENV:CRES?");
        qInfo("peak %.3f dBm, average %.3f dBm, crest %.3f dB", peak, average, crest);
        QVERIFY(std::abs(crest - crestDb) <= 0.15);
        QVERIFY(std::abs(peak - average - crest) <= 1e-4);
        QVERIFY(std::abs(peak - (SetLevelDbm + (setup.shape == Shape::Keyed ? 0.0 : crestDb))) <=
                0.15);
        // PEP in watts is the peak's power.
        const double pep = e.Number("CALC:ENV:PEP?");
        QVERIFY(std::abs(pep / (1e-3 * std::pow(10.0, peak / 10.0)) - 1.0) <= 1e-4);
        // The CCDF's level at a share and the share at that level agree.
        const double halfDb = e.Number("CALC:ENV:CCDF? 50");
        QVERIFY(std::isfinite(halfDb));
        if (std::isfinite(percentAboveAverage)) {
            QVERIFY(std::abs(e.Number("CALC:ENV:CCDF:PROB? 0") - percentAboveAverage) <= 3.0);
        }
        QVERIFY(e.Number("CALC:ENV:CCDF:PROB? " + QByteArray::number(crest + 0.05)) == 0.0);
        QCOMPARE(e.b.Ask("SYST:ERR?"), NoError);
    }

    // A window without readings answers no number, with -230: after *RST, after a change of the
    // window, and for a share too small for the readings there are.
    void emptyWindowAnswersNoNumber() {
        EnvelopeBench e(Shaped(Shape::TwoTone));
        for (const QByteArray query :
             {"CALC:ENV:PEAK?", "CALC:ENV:PEP?", "CALC:ENV:AVER?", "CALC:ENV:CRES?",
              "CALC:ENV:CCDF? 1", "CALC:ENV:CCDF:PROB? 0"}) {
            QCOMPARE(e.b.Ask(query), NoNumber);
            QVERIFY(e.b.Ask("SYST:ERR?").startsWith("-230,"));
        }
        QCOMPARE(e.b.Ask("CALC:ENV:COUN?"), QByteArray("0"));
        e.b.Tell("SENS:SPE FAST;CALC:ENV:WIND MAX");
        e.Measure(3);
        QVERIFY(e.b.Ask("CALC:ENV:COUN?").toLongLong() > 0);
        QVERIFY(e.b.Ask("CALC:ENV:PEAK?") != NoNumber);
        // Fewer than ten thousand readings tell nothing of 0.01 %.
        QCOMPARE(e.b.Ask("CALC:ENV:CCDF? 0.01"), NoNumber);
        QVERIFY(e.b.Ask("SYST:ERR?").contains("too few readings"));
        e.b.Tell("CALC:ENV:WIND:MODE BLOC");
        QCOMPARE(e.b.Ask("CALC:ENV:COUN?"), QByteArray("0"));
        QCOMPARE(e.b.Ask("CALC:ENV:PEAK?"), NoNumber);
        QVERIFY(e.b.Ask("SYST:ERR?").contains("no readings"));
        e.Measure(3);
        e.b.Tell("*RST");
        QCOMPARE(e.b.Ask("CALC:ENV:AVER?"), NoNumber);
        QVERIFY(e.b.Ask("SYST:ERR?").startsWith("-230,"));
    }

    // Each setting answered as set, refused values changing nothing, and *RST's defaults.
    void settingsAndTheirBounds_data() {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("refused");
        QTest::addColumn<QByteArray>("byDefault");
        QTest::newRow("window") << QByteArray("CALC:ENV:WIND 0.25") << QByteArray("CALC:ENV:WIND?")
                                << QByteArray("2.50000E-01") << QByteArray("CALC:ENV:WIND 11")
                                << QByteArray("1.00000E+00");
        QTest::newRow("window mode")
            << QByteArray("CALC:ENV:WIND:MODE BLOCK") << QByteArray("CALC:ENV:WIND:MODE?")
            << QByteArray("BLOC") << QByteArray("CALC:ENV:WIND:MODE ROLLING") << QByteArray("SLID");
        QTest::newRow("level") << QByteArray("CAPT:LEV 1 MW") << QByteArray("CAPT:LEV?")
                               << QByteArray("0.00000E+00") << QByteArray("CAPT:LEV 400")
                               << QByteArray("-2.00000E+01");
        QTest::newRow("slope") << QByteArray("CAPT:SLOP NEG") << QByteArray("CAPT:SLOP?")
                               << QByteArray("NEG") << QByteArray("CAPT:SLOP EITHER")
                               << QByteArray("POS");
        QTest::newRow("hysteresis")
            << QByteArray("CAPT:HYST 1.5 DB") << QByteArray("CAPT:HYST?")
            << QByteArray("1.50000E+00") << QByteArray("CAPT:HYST -1") << QByteArray("0.00000E+00");
        QTest::newRow("pre-trigger")
            << QByteArray("CAPT:PRET 25") << QByteArray("CAPT:PRET?") << QByteArray("2.50000E+01")
            << QByteArray("CAPT:PRET 101") << QByteArray("1.00000E+01");
        QTest::newRow("points") << QByteArray("CAPT:POIN 100000") << QByteArray("CAPT:POIN?")
                                << QByteArray("100000") << QByteArray("CAPT:POIN 100001")
                                << QByteArray("1000");
    }
    void settingsAndTheirBounds() {
        QFETCH(QByteArray, setting);
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, refused);
        QFETCH(QByteArray, byDefault);
        RemoteBench b;
        QCOMPARE(b.Ask(query), byDefault);
        b.Tell(setting);
        QCOMPARE(b.Ask(query), answer);
        QCOMPARE(b.Ask("SYST:ERR?"), NoError);
        b.Tell(refused);
        const QByteArray error = b.Ask("SYST:ERR?");
        QVERIFY2(error.startsWith("-222,") || error.startsWith("-224,"), error.constData());
        QCOMPARE(b.Ask(query), answer);
        b.Tell("*RST");
        QCOMPARE(b.Ask(query), byDefault);
    }

    // A keyed carrier's rising edge: the record holds the readings asked for, the pre-trigger
    // share of them before the trigger reading at offset 0, which is the first at or above the
    // level after readings below it; times rise throughout. ASCII and REAL,64 give the same
    // record.
    void captureOfAKeyedCarrier_data() {
        QTest::addColumn<QByteArray>("slope");
        QTest::addColumn<double>("pretrigger");
        QTest::newRow("rising, 20 %") << QByteArray("POS") << 20.0;
        QTest::newRow("falling, 50 %") << QByteArray("NEG") << 50.0;
        QTest::newRow("rising, none before") << QByteArray("POS") << 0.0;
    }
    void captureOfAKeyedCarrier() {
        QFETCH(QByteArray, slope);
        QFETCH(double, pretrigger);
        constexpr int Points = 200;
        constexpr double TriggerDbm = -30.0;
        EnvelopeBench e(Shaped(Shape::Keyed));
        QCOMPARE(e.b.Ask("CAPT:STAT?"), QByteArray("IDLE"));
        e.b.Tell("SENS:SPE FAST;CAPT:LEV -30;CAPT:HYST 1;CAPT:SLOP " + slope + ";CAPT:PRET " +
                 QByteArray::number(pretrigger) + ";CAPT:POIN " + QByteArray::number(Points));
        // Not complete: no record, and -230.
        QCOMPARE(e.b.Ask("CAPT:DATA?"), QByteArray());
        QVERIFY(e.b.Ask("SYST:ERR?").startsWith("-230,"));
        e.b.Tell("CAPT:ARM");
        QCOMPARE(e.b.Ask("CAPT:STAT?"), QByteArray("ARMED"));
        QCOMPARE(e.b.Ask("CAPT:DATA?"), QByteArray());
        QVERIFY(e.b.Ask("SYST:ERR?").startsWith("-230,"));
        e.Measure(100);
        QCOMPARE(e.b.Ask("CAPT:STAT?"), QByteArray("COMPLETE"));
        const QList<Pair> pairs = AsciiPairs(e.b.Ask("CAPT:DATA?"));
        QCOMPARE(e.b.Ask("SYST:ERR?"), NoError);
        QCOMPARE(pairs.size(), Points);
        const auto before = static_cast<qsizetype>(std::lround(Points * pretrigger / 100.0));
        QCOMPARE(pairs[before].offsetUs, qint64{0});
        const bool rising = slope == "POS";
        QVERIFY(rising ? pairs[before].levelDbm >= TriggerDbm
                       : pairs[before].levelDbm <= TriggerDbm);
        if (before > 0) {
            QVERIFY(rising ? pairs[before - 1].levelDbm < TriggerDbm - 1.0
                           : pairs[before - 1].levelDbm > TriggerDbm + 1.0);
        }
        for (qsizetype i = 1; i < pairs.size(); ++i) {
            QVERIFY(pairs[i].offsetUs > pairs[i - 1].offsetUs);
        }
        e.b.Tell("FORM REAL,64");
        const QList<Pair> block = BlockPairs(e.b.Exchange("CAPT:DATA?", 1).value(0));
        QCOMPARE(block.size(), Points);
        for (qsizetype i = 0; i < Points; ++i) {
            QCOMPARE(block[i].offsetUs, pairs[i].offsetUs);
            QVERIFY(std::abs(block[i].levelDbm - pairs[i].levelDbm) <= 1e-5);
        }
        // Armed afresh: the record is gone until the next edge; aborted, it stays idle.
        e.b.Tell("CAPT:ARM");
        QCOMPARE(e.b.Ask("CAPT:STAT?"), QByteArray("ARMED"));
        e.b.Tell("CAPT:ABOR");
        QCOMPARE(e.b.Ask("CAPT:STAT?"), QByteArray("IDLE"));
        e.Measure(20);
        QCOMPARE(e.b.Ask("CAPT:STAT?"), QByteArray("IDLE"));
    }

    // A steady carrier never crosses the level: armed, the capture waits, and DATA? has nothing.
    void noEdgeNoRecord() {
        EnvelopeBench e(Shaped(Shape::Steady));
        e.b.Tell("SENS:SPE FAST;CAPT:LEV -10;CAPT:POIN 50;CAPT:ARM");
        e.Measure(30);
        QCOMPARE(e.b.Ask("CAPT:STAT?"), QByteArray("ARMED"));
        QCOMPARE(e.b.Ask("CAPT:DATA?"), QByteArray());
        QVERIFY(e.b.Ask("SYST:ERR?").contains("not complete"));
    }
};

QTEST_MAIN(TestScpiEnvelope)
#include "test_scpi_envelope.moc"
