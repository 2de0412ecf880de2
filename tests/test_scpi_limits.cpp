#include "state/SettingKeys.h"
#include "support/RemoteBench.h"

#include <QtTest>

namespace {

const QByteArray NoError = "0,\"No error\"";

} // namespace

// CALCulate:LIMit on the window's own parts, through one client's session. The table
// calibration reads the simulated meter's -20 dBm exactly.
class TestScpiLimits : public QObject {
    Q_OBJECT
private slots:
    // FAIL? judges the client's last measurement as answered in dBm, offset applied; FCOunt?
    // counts the loop's failing readings.
    void lastMeasurementAgainstTheLimits_data() {
        QTest::addColumn<QByteArray>("setup");
        QTest::addColumn<QByteArray>("failed");
        QTest::newRow("within") << QByteArray(
                                       "CALC:LIM:UPP -10;:CALC:LIM:LOW -30;:CALC:LIM:STAT ON")
                                << QByteArray("0");
        QTest::newRow("above the upper")
            << QByteArray("CALC:LIM:UPP:DATA -25;:CALC:LIM:STAT ON") << QByteArray("1");
        QTest::newRow("below the lower")
            << QByteArray("CALC:LIM:LOW -15 DBM;:CALC:LIM:STAT 1") << QByteArray("1");
        QTest::newRow("at the upper")
            << QByteArray("CALC:LIM:UPP -20;:CALC:LIM:STAT ON") << QByteArray("0");
        QTest::newRow("upper in watts: 1 uW is -30 dBm")
            << QByteArray("CALC:LIM:UPP 1 UW;:CALC:LIM:STAT ON") << QByteArray("1");
        QTest::newRow("offset lifts it above")
            << QByteArray("SENS:CORR:OFFS 15;:CALC:LIM:UPP -10;:CALC:LIM:STAT ON")
            << QByteArray("1");
        // The answer is +20 dB against the reference; the level, -20 dBm, is what is compared.
        QTest::newRow("relative answers compare the level")
            << QByteArray("CALC:REL:MAGN -40;:CALC:LIM:UPP -10;:CALC:LIM:STAT ON")
            << QByteArray("0");
        QTest::newRow("state off")
            << QByteArray("CALC:LIM:UPP -25;:CALC:LIM:LOW -15") << QByteArray("0");
    }
    void lastMeasurementAgainstTheLimits() {
        QFETCH(QByteArray, setup);
        QFETCH(QByteArray, failed);
        RemoteBench b;
        b.Tell("CAL:MODE TABLE;:" + setup);
        QCOMPARE(b.Ask("CALC:LIM:FAIL?"), QByteArray("0"));
        QVERIFY(!b.Ask("READ?").isEmpty());
        QCOMPARE(b.Ask("CALC:LIM:FAIL?"), failed);
        QCOMPARE(b.Ask("CALC:LIM:FCO?"), failed);
        QCOMPARE(b.window.form.Presentation().Limits().FailCount(), failed.toLongLong());
        QCOMPARE(b.Ask("SYST:ERR?"), NoError);
    }

    // The limits are answered as set, in dBm; no limit is not a number; MIN, MAX and DEF as
    // the other settings take them; the store keeps them for the run.
    void limitsAreSetAndAnswered() {
        RemoteBench b;
        QCOMPARE(b.Ask("CALC:LIM:UPP?"), RemoteInstrument::NotANumber);
        QCOMPARE(b.Ask("CALC:LIM:STAT?"), QByteArray("0"));
        b.Tell("CALC:LIM:UPP 1 MW;:CALC:LIM:LOW -42.5;:CALC:LIM:STAT ON");
        QCOMPARE(b.Ask("CALC:LIM:UPP?;:CALC:LIM:LOW:DATA?;:CALC:LIM:STAT?"),
                 QByteArray("0.00000E+00;-4.25000E+01;1"));
        QCOMPARE(b.Ask("CALC:LIM:UPP? MAX;:CALC:LIM:LOW? MIN"),
                 QByteArray("3.00000E+02;-3.00000E+02"));
        QCOMPARE(b.window.Stored(SettingKeys::LimitLowerDbm), QStringLiteral("-42.5"));
        QCOMPARE(b.window.Stored(SettingKeys::LimitState), QStringLiteral("1"));
        b.Tell("CALC:LIM:UPP DEF");
        QCOMPARE(b.Ask("CALC:LIM:UPP?"), RemoteInstrument::NotANumber);
        QCOMPARE(b.window.Stored(SettingKeys::LimitUpperDbm), QString());
        QCOMPARE(b.Ask("SYST:ERR?"), NoError);
    }

    void refusedValuesChangeNothing_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("beyond 300 dBm") << QByteArray("CALC:LIM:UPP 301") << QByteArray("-222,");
        QTest::newRow("no power") << QByteArray("CALC:LIM:LOW 0 W") << QByteArray("-222,");
        QTest::newRow("in words") << QByteArray("CALC:LIM:UPP loud") << QByteArray("-104,");
        QTest::newRow("in hertz") << QByteArray("CALC:LIM:UPP 3 HZ") << QByteArray("-104,");
        QTest::newRow("state") << QByteArray("CALC:LIM:STAT MAYBE") << QByteArray("-224,");
        QTest::newRow("query's word") << QByteArray("CALC:LIM:UPP? LOUD") << QByteArray("-224,");
    }
    void refusedValuesChangeNothing() {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, error);
        RemoteBench b;
        b.Tell("CALC:LIM:UPP -10;:CALC:LIM:LOW -30");
        b.Exchange(command, 0);
        QVERIFY(b.Ask("SYST:ERR?").startsWith(error));
        QCOMPARE(b.Ask("CALC:LIM:UPP?;:CALC:LIM:LOW?;:CALC:LIM:STAT?"),
                 QByteArray("-1.00000E+01;-3.00000E+01;0"));
    }

    // CLEar empties the count; *RST and SYST:PRES turn the limits off and clear the count, and
    // keep the levels, as they keep the offsets.
    void clearAndReset_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("state");
        QTest::newRow("clear") << QByteArray("CALC:LIM:CLE") << QByteArray("1");
        QTest::newRow("clear immediately") << QByteArray("CALC:LIM:CLE:IMM") << QByteArray("1");
        QTest::newRow("*RST") << QByteArray("*RST") << QByteArray("0");
        QTest::newRow("preset") << QByteArray("SYST:PRES") << QByteArray("0");
    }
    void clearAndReset() {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, state);
        RemoteBench b;
        b.Tell("CAL:MODE TABLE;:CALC:LIM:UPP -30;:CALC:LIM:STAT ON;:TRIG:COUN 3");
        QCOMPARE(b.Ask("READ?;:FETC:ARR?").count(','), 2);
        QCOMPARE(b.Ask("CALC:LIM:FCO?"), QByteArray("3"));
        b.Tell(command);
        QCOMPARE(b.Ask("CALC:LIM:FCO?;:CALC:LIM:STAT?;:CALC:LIM:UPP?"),
                 "0;" + state + ";-3.00000E+01");
        QCOMPARE(b.Ask("SYST:ERR?"), NoError);
    }
};

QTEST_MAIN(TestScpiLimits)
#include "test_scpi_limits.moc"
