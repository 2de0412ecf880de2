#include "meter/MeterSet.h"
#include "remote/RemoteMeterChannel.h"
#include "support/RemoteBench.h"

#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// The window's meter on the first of two simulated modules, and the second module's meter as
// channel 2 of the same instrument, as a program of several meters builds them.
struct TwoChannels {
    explicit TwoChannels(double secondDbm = -35.0)
        : b([secondDbm](SimulatedD2xx& sim) {
              sim.SetModules(2);
              sim.Rf(1).SetLevelDbm(secondDbm);
          }) {
        set.Discover();
        channel = std::make_unique<RemoteMeterChannel>(set.At(1), b.window.store, b.window.pump);
        channel->Load();
        set.At(1).link.OpenDevice();
        b.instrument.AddChannel(channel->Instrument());
    }
    // The channel goes before the bench's client does.
    ~TwoChannels() { b.instrument.DetachChannels(); }
    double Number(const QByteArray& query) { return b.Ask(query).toDouble(); }
    // The next error's number, from SYST:ERR?.
    int NextError() { return b.Ask("SYST:ERR?").split(',').value(0).toInt(); }

    RemoteBench b;
    MeterSet set{b.window.sim, b.window.prompts, b.window.clock};
    std::unique_ptr<RemoteMeterChannel> channel;
};

bool Near(double value, double expected, double tolerance) {
    return std::fabs(value - expected) <= tolerance;
}

} // namespace

// Channels of several meters on the SCPI instrument: a suffix on the sense and measuring commands
// picks the meter, channel 1 when left out; a channel with no meter is refused; CALC:MATH gives
// the line between the forward and the reflected meter.
class TestScpiChannels : public QObject {
    Q_OBJECT
private slots:
    void eachChannelMeasuresItsOwnMeter_data() {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<double>("expected");
        QTest::newRow("MEAS?") << QByteArray("MEAS?") << -20.0;
        QTest::newRow("MEAS1?") << QByteArray("MEAS1?") << -20.0;
        QTest::newRow("MEAS2?") << QByteArray("MEAS2?") << -35.0;
        QTest::newRow("long form") << QByteArray("MEASURE2:SCALAR:POWER?") << -35.0;
        QTest::newRow("READ2?") << QByteArray("READ2?") << -35.0;
        QTest::newRow("INIT2 then FETC2?") << QByteArray("INIT2;FETC2?") << -35.0;
        QTest::newRow("READ1?") << QByteArray("READ1?") << -20.0;
    }
    void eachChannelMeasuresItsOwnMeter() {
        QFETCH(QByteArray, query);
        QFETCH(double, expected);
        TwoChannels t;
        const QByteArray answer = t.b.Ask(query);
        QVERIFY2(Near(answer.toDouble(), expected, 0.1), answer.constData());
        QCOMPARE(t.NextError(), 0);
    }

    // Each channel has its own settings; what one is told leaves the other as it was.
    void settingsArePerChannel() {
        TwoChannels t;
        t.b.Tell("SENS2:CORR:OFFS 3;SENS2:FREQ 433.92MHZ;SENS2:AVER:COUN 4");
        QVERIFY(Near(t.Number("SENS2:CORR:OFFS?"), 3.0, 1e-9));
        QVERIFY(Near(t.Number("SENS:CORR:OFFS?"), 0.0, 1e-9));
        QVERIFY(Near(t.Number("SENS2:FREQ?"), 433.92e6, 1.0));
        QVERIFY(Near(t.Number("SENS1:FREQ?"), t.b.window.state.FrequencyHz, 1.0));
        QVERIFY(t.b.window.state.FrequencyHz != 433.92e6);
        QCOMPARE(t.b.Ask("SENS2:AVER:COUN?"), QByteArray("4"));
        QCOMPARE(t.b.Ask("SENS:AVER:COUN?"), QByteArray("1"));
        // The offset is in channel 2's levels alone; the path of a header carries its channel.
        QVERIFY(Near(t.Number("MEAS2?"), -32.0, 0.1));
        QVERIFY(Near(t.Number("MEAS?"), -20.0, 0.1));
        QCOMPARE(t.b.Exchange("SENS2:CORR:OFFS 1;OFFS?", 1).value(0).trimmed().toDouble(), 1.0);
        QCOMPARE(t.NextError(), 0);
    }

    // A channel with no meter is hardware missing; a suffix no channel can have is out of range.
    void missingChannels_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("error");
        QTest::newRow("MEAS3?") << QByteArray("MEAS3?") << -241;
        QTest::newRow("SENS3:FREQ") << QByteArray("SENS3:FREQ 1GHZ") << -241;
        QTest::newRow("FETC3?") << QByteArray("FETC3?") << -241;
        QTest::newRow("MEAS0?") << QByteArray("MEAS0?") << -114;
        QTest::newRow("FETC17?") << QByteArray("FETC17?") << -114;
        QTest::newRow("SENS1000:RANG?") << QByteArray("SENS1000:RANG?") << -114;
        QTest::newRow("no suffix on *IDN") << QByteArray("*IDN2?") << -113;
        QTest::newRow("port 3 of a coupler") << QByteArray("CALC:MATH:COUP3 20") << -114;
    }
    void missingChannels() {
        QFETCH(QByteArray, line);
        QFETCH(int, error);
        TwoChannels t;
        t.b.Exchange(line, 0);
        QCOMPARE(t.NextError(), error);
        QCOMPARE(t.NextError(), 0);
        // The channels there are measure on.
        QVERIFY(Near(t.Number("MEAS2?"), -35.0, 0.1));
    }

    // A known reflection on the simulated meters: |Γ| = 0.2, the reflected port 13.98 dB below
    // the forward one, both 20 dB couplers.
    void lineOfAKnownReflection() {
        TwoChannels t(-20.0 - 13.9794);
        t.b.Tell("CALC:MATH:COUP1 20;COUP2 20");
        QCOMPARE(t.Number("CALC:MATH:COUP1?"), 20.0);
        t.b.Ask("MEAS1?");
        t.b.Ask("MEAS2?");
        QVERIFY(Near(t.Number("CALC:MATH:RAT?"), -13.98, 0.05));
        QVERIFY(Near(t.Number("CALC:MATH:FORW?"), 0.0, 0.05));
        QVERIFY(Near(t.Number("CALC:MATH:REFL?"), -13.98, 0.05));
        QVERIFY(Near(t.Number("CALC:MATH:RLOS?"), 13.98, 0.05));
        QVERIFY(Near(t.Number("CALC:MATH:GAMM?"), 0.2, 0.002));
        QCOMPARE(QString::number(t.Number("CALC:MATH:SWR?"), 'f', 2), QStringLiteral("1.50"));
        QVERIFY(Near(t.Number("CALC:MATH:MLOS?"), 0.177, 0.003));
        QVERIFY(Near(t.Number("CALC:MATH:NET?"), 0.96e-3, 0.01e-3));
        QCOMPARE(t.NextError(), 0);
    }

    // Reflected power reading above the forward power: no finite SWR, and the return loss as
    // measured.
    void totalReflection() {
        TwoChannels t(-15.0);
        t.b.Ask("MEAS1?");
        t.b.Ask("MEAS2?");
        QCOMPARE(t.b.Ask("CALC:MATH:SWR?"), QByteArray("9.9E+37"));
        QCOMPARE(t.b.Ask("CALC:MATH:MLOS?"), QByteArray("9.9E+37"));
        QVERIFY(Near(t.Number("CALC:MATH:RLOS?"), -5.0, 0.1));
        QVERIFY(t.Number("CALC:MATH:NET?") < 0.0);
        QCOMPARE(t.NextError(), 0);
    }

    // Without a measurement of both channels there is no line: not a number, and why.
    void lineNeedsBothMeasurements() {
        TwoChannels t;
        QCOMPARE(t.b.Ask("CALC:MATH:SWR?"), RemoteInstrument::NotANumber);
        QCOMPARE(t.NextError(), -230);
        t.b.Ask("MEAS1?");
        QCOMPARE(t.b.Ask("CALC:MATH:RLOS?"), RemoteInstrument::NotANumber);
        QCOMPARE(t.NextError(), -230);
    }

    // *OPC, *OPC? and *WAI wait for the client's measurements on every channel, as on one
    // instrument; channel 1's alone as before.
    void operationCompleteWaitsForEveryChannel_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("answers");
        QTest::newRow("*OPC, channel 1") << QByteArray("INIT;*OPC;*ESR?") << QByteArray("0");
        QTest::newRow("*OPC, channel 2") << QByteArray("INIT2;*OPC;*ESR?") << QByteArray("0");
        QTest::newRow("*OPC, both") << QByteArray("INIT1;INIT2;*OPC;*ESR?") << QByteArray("0");
        QTest::newRow("*OPC, none running") << QByteArray("*OPC;*ESR?") << QByteArray("1");
        QTest::newRow("*OPC?, channel 2")
            << QByteArray("INIT2;*OPC?;STAT:OPER:COND?") << QByteArray("1;0");
        QTest::newRow("*WAI, channel 2") << QByteArray("INIT2;*WAI;*ESR?") << QByteArray("0");
    }
    void operationCompleteWaitsForEveryChannel() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, answers);
        TwoChannels t;
        QCOMPARE(t.b.Exchange(line, 1).value(0).trimmed(), answers);
        // The owed bit comes once the measurements have ended.
        QCOMPARE(t.b.Ask("*ESR?"),
                 QByteArray(line.contains("*OPC;") && answers == "0" ? "1" : "0"));
        if (line.contains("INIT2")) {
            QVERIFY(Near(t.Number("FETC2?"), -35.0, 0.1));
        }
        QCOMPARE(t.NextError(), 0);
    }

    // *RST is the whole instrument's: every channel's settings start again.
    void resetReachesEveryChannel() {
        TwoChannels t;
        t.b.Tell("SENS2:AVER:COUN 4;SENS2:SPE FAST;SENS2:CORR:OFFS 3;SENS2:CORR:OFFS:STAT OFF");
        QCOMPARE(t.b.Ask("SENS2:AVER:COUN?"), QByteArray("4"));
        t.b.Tell("*RST");
        QCOMPARE(t.b.Ask("SENS2:AVER:COUN?"), QByteArray("1"));
        QCOMPARE(t.b.Ask("SENS2:SPE?"), t.b.Ask("SENS1:SPE?"));
        QCOMPARE(t.b.Ask("SENS2:CORR:OFFS:STAT?"), QByteArray("1"));
        // The offset itself is kept, as on channel 1, and is in force again.
        QVERIFY(Near(t.Number("MEAS2?"), -32.0, 0.1));
        QCOMPARE(t.NextError(), 0);
    }

    // One meter: no channel 2, and no line; channel 1 as before.
    void oneMeterHasNoSecondChannel() {
        RemoteBench b;
        QCOMPARE(b.Ask("MEAS1?").toDouble(), -20.0);
        QCOMPARE(b.Exchange("MEAS2?", 0).size(), 0);
        QCOMPARE(b.Ask("SYST:ERR?").split(',').value(0), QByteArray("-241"));
        QCOMPARE(b.Ask("CALC:MATH:SWR?"), RemoteInstrument::NotANumber);
        QCOMPARE(b.Ask("SYST:ERR?").split(',').value(0), QByteArray("-241"));
    }
};

QTEST_MAIN(TestScpiChannels)
#include "test_scpi_channels.moc"
