#include "logbook/CsvLog.h"
#include "measure/Power.h"
#include "support/TestFiles.h"
#include "support/TestSettingsHome.h"

#include <QDateTime>
#include <QLocale>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

class TestPowerAndLog : public QObject {
    Q_OBJECT
private slots:
    void dbmAndWatts_data() {
        QTest::addColumn<double>("dbm");
        QTest::addColumn<double>("watts");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0 dBm") << 0.0 << 1e-3 << QString("1.000 mW");
        QTest::newRow("+30 dBm") << 30.0 << 1.0 << QString("1.000 W");
        QTest::newRow("+13 dBm") << 13.0 << 19.952623e-3 << QString("19.95 mW");
        QTest::newRow("-40 dBm") << -40.0 << 1e-7 << QString("100.0 nW");
        QTest::newRow("-80 dBm") << -80.0 << 1e-11 << QString("10.00 pW");
        QTest::newRow("-3 dBm") << -3.0 << 0.50118723e-3 << QString("501.2 \u00b5W");
        QTest::newRow("rounds up a prefix") << -0.0002 << 0.99995395e-3 << QString("1.000 mW");
    }
    void dbmAndWatts() {
        QFETCH(double, dbm);
        QFETCH(double, watts);
        QFETCH(QString, shown);
        QVERIFY(std::fabs(DbmToWatts(dbm) - watts) <= watts * 1e-6);
        QVERIFY(std::fabs(WattsToDbm(watts) - dbm) <= 1e-5);
        QCOMPARE(FormatWatts(DbmToWatts(dbm)), shown);
    }

    void rowHasEveryColumn_data() {
        QTest::addColumn<QVariant>("level");
        QTest::addColumn<QVariant>("average");
        QTest::addColumn<double>("offset");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("quick, no offset")
            << QVariant(-20.04f) << QVariant(-20.5) << 0.0
            << QByteArray("-20.04,9.9083e-06,1716,2,quick,0.00,-20.50");
        QTest::newRow("30 dB attenuator") << QVariant(-20.0f) << QVariant(-21.0) << 30.0
                                          << QByteArray("10.00,1.0000e-02,1716,2,quick,30.00,9.00");
        QTest::newRow("no level") << QVariant() << QVariant() << 0.0
                                  << QByteArray(",,1716,2,quick,0.00,");
    }
    void rowHasEveryColumn() {
        QFETCH(QVariant, level);
        QFETCH(QVariant, average);
        QFETCH(double, offset);
        QFETCH(QByteArray, tail);
        QLocale::setDefault(QLocale(QLocale::German));
        Reading reading;
        reading.timeUs =
            (QDateTime(QDate(2026, 12, 16), QTime(10, 20, 30, 45)).toMSecsSinceEpoch()) * 1000;
        reading.status = ReadingStatus::Ok;
        reading.count = 1716;
        reading.range = 2;
        if (level.isValid()) {
            reading.levelDbm = level.toFloat();
        }
        if (average.isValid()) {
            reading.averageDbm = average.toDouble();
        }
        const QByteArray row = CsvLog::Row(reading, offset, 1.5);
        QLocale::setDefault(QLocale::c());
        const QList<QByteArray> fields = row.trimmed().split(',');
        QCOMPARE(fields.size(), 9);
        const QDateTime time =
            QDateTime::fromString(QString::fromLatin1(fields[0]), Qt::ISODateWithMs);
        QCOMPARE(time.toMSecsSinceEpoch(), reading.TimeMs());
        QVERIFY(fields[0].contains("10:20:30.045"));
        QCOMPARE(fields[1], QByteArray("1.500"));
        QVERIFY(row.endsWith(tail + "\r\n"));
    }

    void fieldQuoting_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("plain") << "quick" << QByteArray("quick");
        QTest::newRow("comma") << "a,b" << QByteArray("\"a,b\"");
        QTest::newRow("quote") << "say \"hi\"" << QByteArray("\"say \"\"hi\"\"\"");
        QTest::newRow("line break") << "a\nb" << QByteArray("\"a\nb\"");
    }
    void fieldQuoting() {
        QFETCH(QString, text);
        QFETCH(QByteArray, field);
        QCOMPARE(CsvLog::Field(text), field);
    }

    // Rows reach the file on Flush (or the once-a-second timer), elapsed time from the first row.
    void writesHeaderAndRows() {
        TestSettingsHome home;
        CsvLog log;
        QString error;
        QVERIFY(log.Open(QStringLiteral("run.csv"), error));
        Reading reading;
        reading.status = ReadingStatus::Ok;
        reading.levelDbm = -10.0f;
        reading.range = 3;
        reading.calibration = CalibrationMode::Table;
        for (int i = 0; i < 3; ++i) {
            reading.timeUs = (1'000'000 + 250LL * i) * 1000;
            reading.count = static_cast<uint16_t>(2000 + i);
            log.Append(reading, 0.0);
        }
        QCOMPARE(log.Rows(), qint64(3));
        QVERIFY(log.Close());
        const QList<QByteArray> lines = FileBytes(QStringLiteral("run.csv")).split('\n');
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], CsvLog::HeaderRow().chopped(1));
        QVERIFY(lines[1].contains(",0.000,-10.00,"));
        QVERIFY(lines[3].contains(",0.500,-10.00,1.0000e-04,2002,3,table,0.00"));
    }

    // A disk that takes nothing more: the log stops once, naming the file and the reason.
    void failedWriteStopsTheLog() {
        CsvLog log;
        QString error;
        QVERIFY(!log.Open(QStringLiteral("/nonexistent-folder/run.csv"), error));
        QVERIFY(error.contains(QStringLiteral("/nonexistent-folder/run.csv")));
        if (!QFile::exists(QStringLiteral("/dev/full"))) {
            QSKIP("no /dev/full here");
        }
        QSignalSpy failed(&log, &CsvLog::failed);
        QVERIFY(!log.Open(QStringLiteral("/dev/full"), error) || !log.Flush() ||
                failed.count() == 1);
        Reading reading;
        reading.levelDbm = 0.0f;
        for (int i = 0; i < 5; ++i) {
            log.Append(reading, 0.0);
            log.Flush();
        }
        QCOMPARE(failed.count(), 1);
        QVERIFY(failed.first().first().toString().contains(QStringLiteral("/dev/full")));
        QVERIFY(!log.IsOpen());
    }
};

QTEST_GUILESS_MAIN(TestPowerAndLog)
#include "test_power_and_log.moc"
