#include "calibration/LossStack.h"
#include "measure/Uncertainty.h"
#include "state/SettingKeys.h"
#include "support/RemoteBench.h"

#include <QtTest>

#include <cmath>

// What is added to a level and how far it can be trusted, over SCPI: the losses in front of the
// sensor, the return losses for the mismatch term, and each measurement's uncertainty.
class TestScpiCorrection : public QObject {
    Q_OBJECT
private slots:
    // The losses' total at the frequency set is answered and added to every level answered.
    void lossesAreAddedAtTheFrequencySet() {
        RemoteBench b;
        LossStack stack;
        stack.components.push_back(MakeFixedLoss(QStringLiteral("pad"), 30.0).component);
        stack.components.push_back(
            MakeTableLoss(QStringLiteral("cable"), {{100e6, 0.2}, {1.1e9, 1.2}}).component);
        b.window.form.Presentation().SetLosses(stack, QStringLiteral("/tmp/scpi-losses.json"));
        b.Tell("CAL:MODE TABLE;SENS:FREQ 600E6");
        QCOMPARE(b.Ask("SENS:CORR:LOSS?").toDouble(), 30.7);
        const double level = b.Ask("MEAS?").toDouble();
        QVERIFY2(std::fabs(level - (b.window.sim.Rf().LevelDbm() + 30.7)) < 0.05,
                 qPrintable(QString::number(level)));
        b.Tell("SENS:FREQ 100E6");
        QCOMPARE(b.Ask("CORR:LOSS?").toDouble(), 30.2);
        QCOMPARE(b.Ask("SYST:ERR?"), QByteArray("0,\"No error\""));
    }

    void returnLosses_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<double>("answer");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("error");
        const QByteArray none = "0,\"No error\"";
        QTest::newRow("source") << QByteArray("SENS:CORR:RLOS:SOUR 20")
                                << QByteArray("CORR:RLOS:SOUR?") << 20.0
                                << SettingKeys::SourceReturnLossDb << QStringLiteral("20") << none;
        QTest::newRow("sensor, long form")
            << QByteArray("SENSe:CORRection:RLOSs:SENSor 12.5") << QByteArray("CORR:RLOS:SENS?")
            << 12.5 << SettingKeys::SensorReturnLossDb << QStringLiteral("12.5") << none;
        QTest::newRow("0 for none")
            << QByteArray("CORR:RLOS:SOUR 0") << QByteArray("CORR:RLOS:SOUR?") << 0.0
            << SettingKeys::SourceReturnLossDb << QStringLiteral("absent") << none;
        QTest::newRow("beyond 100 dB")
            << QByteArray("CORR:RLOS:SENS 150") << QByteArray("CORR:RLOS:SENS?") << 0.0
            << SettingKeys::SensorReturnLossDb << QStringLiteral("absent")
            << QByteArray("-222,\"Data out of range;150\"");
        QTest::newRow("no number")
            << QByteArray("CORR:RLOS:SENS LOTS") << QByteArray("CORR:RLOS:SENS?") << 0.0
            << SettingKeys::SensorReturnLossDb << QStringLiteral("absent")
            << QByteArray("-104,\"Data type error;LOTS\"");
    }
    void returnLosses() {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, query);
        QFETCH(double, answer);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QByteArray, error);
        RemoteBench b;
        b.Tell(command);
        QCOMPARE(b.Ask(query).toDouble(), answer);
        QCOMPARE(b.window.Stored(key), stored);
        QCOMPARE(b.Ask("SYST:ERR?"), error);
    }

    // FETC:UNC? answers the uncertainty of the measurement FETC? answers; before one can be
    // told it answers "not a number" with -230.
    void uncertaintyOfTheLastMeasurement() {
        RemoteBench b;
        QCOMPARE(b.Ask("FETC:UNC?"), QByteArray("9.91E+37"));
        QVERIFY(b.Ask("SYST:ERR?").startsWith("-230,"));
        b.window.sim.Rf().QueueCounts({2600, 2640, 2560, 2600});
        b.Tell("CAL:MODE QUICK;SENS:AVER:COUN 4;CORR:RLOS:SOUR 20;CORR:RLOS:SENS 10");
        QVERIFY(!b.Ask("MEAS?").isEmpty());
        const double answered = b.Ask("FETC:UNC?").toDouble();
        // Levels -20, -19, -21, -20 dBm: spread sqrt(2/3) dB over four, 20 dB from the nearer
        // quick point, and the mismatch of 20 and 10 dB return losses.
        UncertaintyInputs inputs;
        inputs.levelDistanceDb = 20.0;
        inputs.sourceReturnLossDb = 20.0;
        inputs.sensorReturnLossDb = 10.0;
        inputs.readingSpreadDb = std::sqrt(2.0 / 3.0);
        inputs.averagingCount = 4;
        const double expected = *LevelUncertainty(inputs)->totalDb;
        QVERIFY2(std::fabs(answered - expected) < 1e-4,
                 qPrintable(QStringLiteral("%1 against %2").arg(answered).arg(expected)));
        QCOMPARE(b.Ask("SYST:ERR?"), QByteArray("0,\"No error\""));
    }
};

QTEST_MAIN(TestScpiCorrection)
#include "test_scpi_correction.moc"
