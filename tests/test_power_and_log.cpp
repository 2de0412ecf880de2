/*
 * Checks the power conversions and the CSV log against worked numbers. Slots ending in _data fill
 * the table for the test of the same name. The conversion test goes from dBm to watts, back again
 * and on to display text, and the row tests build a Reading, pass it to CsvLog::Row and inspect
 * the bytes. The last two tests drive a CsvLog through Open, Append and Close, once on a file that
 * takes the rows and once on paths that refuse them.
 */
#include "logbook/CsvLog.h"
#include "measure/Power.h"
#include "support/TestFiles.h"
#include "support/TestSettingsHome.h"

#include <QDateTime>
#include <QLocale>
#include <QtTest>

#include <cmath>
#include <limits>

Q_DECLARE_METATYPE(RangeFlag)
Q_DECLARE_METATYPE(LimitVerdict)
Q_DECLARE_METATYPE(CalibrationMode)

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
        // -0.0002 dBm is 999.954 µW, which four significant digits round to 1000 µW; the text must
        // then move up to 1.000 mW instead of printing a four-digit number.
        QTest::newRow("rounds up a prefix") << -0.0002 << 0.99995395e-3 << QString("1.000 mW");
    }
    void dbmAndWatts() {
        QFETCH(double, dbm);
        QFETCH(double, watts);
        QFETCH(QString, shown);
        // The watts span eleven decades, so the tolerance is relative. One part in a million of
        // power is about 4.3e-6 dB, which fits within the 1e-5 dB allowed on the way back.
        QVERIFY(std::fabs(DbmToWatts(dbm) - watts) <= watts * 1e-6);
        QVERIFY(std::fabs(WattsToDbm(watts) - dbm) <= 1e-5);
        QCOMPARE(FormatWatts(DbmToWatts(dbm)), shown);
    }

    void rowHasEveryColumn_data() {
        // Level, average and uncertainty are QVariant columns so that an invalid one can stand for
        // a value the reading lacks. The tail holds the eleven fields from the level on; time and
        // elapsed time are checked apart.
        QTest::addColumn<QVariant>("level");
        QTest::addColumn<QVariant>("average");
        QTest::addColumn<double>("offset");
        QTest::addColumn<RangeFlag>("flag");
        QTest::addColumn<QVariant>("uncertainty");
        QTest::addColumn<LimitVerdict>("limit");
        QTest::addColumn<QByteArray>("tail");
        // Level and average print with two decimals, uncertainty with three (0.2734 gives 0.273),
        // and the watts come from the level: -20.04 dBm is 9.9083e-06 W.
        QTest::newRow("quick, no offset")
            << QVariant(-20.04f) << QVariant(-20.5) << 0.0 << RangeFlag::None << QVariant(0.2734f)
            << LimitVerdict::None
            << QByteArray("-20.04,9.9083e-06,1716,2,quick,0.00,-20.50,0.273,,,");
        // The offset is added to both level and average, -20 + 30 = 10.00 and -21 + 30 = 9.00, and
        // the watts follow the corrected level. The uncertainty stays as it was.
        QTest::newRow("30 dB attenuator")
            << QVariant(-20.0f) << QVariant(-21.0) << 30.0 << RangeFlag::None << QVariant(1.5f)
            << LimitVerdict::None
            << QByteArray("10.00,1.0000e-02,1716,2,quick,30.00,9.00,1.500,,,");
        // Missing values leave their fields empty but keep the commas, so later columns do not
        // shift. Without a level there are no watts either.
        QTest::newRow("no level") << QVariant() << QVariant() << 0.0 << RangeFlag::None
                                  << QVariant() << LimitVerdict::None
                                  << QByteArray(",,1716,2,quick,0.00,,,,,");
        QTest::newRow("uncertainty not yet known")
            << QVariant(-20.0f) << QVariant(-20.0) << 0.0 << RangeFlag::None << QVariant()
            << LimitVerdict::None << QByteArray("-20.00,1.0000e-05,1716,2,quick,0.00,-20.00,,,,");
        QTest::newRow("over the top")
            << QVariant(21.5f) << QVariant(20.0) << 0.0 << RangeFlag::Over << QVariant(0.1f)
            << LimitVerdict::None
            << QByteArray("21.50,1.4125e-01,1716,2,quick,0.00,20.00,0.100,,over,");
        QTest::newRow("under the bottom")
            << QVariant(-75.25f) << QVariant(-75.0) << 0.0 << RangeFlag::Under << QVariant(0.1f)
            << LimitVerdict::None
            << QByteArray("-75.25,2.9854e-11,1716,2,quick,0.00,-75.00,0.100,,under,");
        // A calibration whose neighbouring points nearly meet extrapolates to huge levels: they
        // keep their value in exponent form instead of a row of digits.
        QTest::newRow("huge level")
            << QVariant(1e30f) << QVariant(-1e300) << 0.0 << RangeFlag::Over << QVariant(1e30f)
            << LimitVerdict::None
            << QByteArray("1.000000e+30,inf,1716,2,quick,0.00,-1.000000e+300,1.000000e+30,,over,");
        // The limit column sits between the uncertainty and the flags.
        QTest::newRow("within the limits")
            << QVariant(-20.0f) << QVariant(-20.0) << 0.0 << RangeFlag::None << QVariant(0.1f)
            << LimitVerdict::Pass
            << QByteArray("-20.00,1.0000e-05,1716,2,quick,0.00,-20.00,0.100,pass,,");
        // The limit verdict and the range flag are independent, so one row can carry both.
        QTest::newRow("above the upper limit")
            << QVariant(21.5f) << QVariant(20.0) << 0.0 << RangeFlag::Over << QVariant(0.1f)
            << LimitVerdict::FailHigh
            << QByteArray("21.50,1.4125e-01,1716,2,quick,0.00,20.00,0.100,fail-high,over,");
        QTest::newRow("below the lower limit")
            << QVariant(-75.25f) << QVariant(-75.0) << 0.0 << RangeFlag::Under << QVariant(0.1f)
            << LimitVerdict::FailLow
            << QByteArray("-75.25,2.9854e-11,1716,2,quick,0.00,-75.00,0.100,fail-low,under,");
    }
    void rowHasEveryColumn() {
        QFETCH(QVariant, level);
        QFETCH(QVariant, average);
        QFETCH(double, offset);
        QFETCH(RangeFlag, flag);
        QFETCH(QVariant, uncertainty);
        QFETCH(LimitVerdict, limit);
        QFETCH(QByteArray, tail);
        // German writes a decimal comma. A number formatted through the default locale would split
        // into two fields here and break the column count.
        QLocale::setDefault(QLocale(QLocale::German));
        Reading reading;
        // The time is local, 10:20:30.045 plus 123 µs, so the row has to show digits that a
        // millisecond clock would lose.
        reading.timeUs =
            (QDateTime(QDate(2026, 12, 16), QTime(10, 20, 30, 45)).toMSecsSinceEpoch()) * 1000 +
            123;
        reading.status = ReadingStatus::Ok;
        reading.count = 1716;
        reading.range = 2;
        reading.flag = flag;
        if (level.isValid()) {
            reading.levelDbm = level.toFloat();
        }
        if (average.isValid()) {
            reading.averageDbm = average.toDouble();
        }
        if (uncertainty.isValid()) {
            reading.uncertaintyDb = uncertainty.toFloat();
        }
        const QByteArray row = CsvLog::Row(reading, offset, 1'500'007, false, limit);
        // Restored before the first check, because a failing check returns from the function at
        // once and would leave German set for later tests.
        QLocale::setDefault(QLocale::c());
        // trimmed() takes off the line end only; empty last fields survive because their commas
        // are not whitespace.
        const QList<QByteArray> fields = row.trimmed().split(',');
        QCOMPARE(fields.size(), 13);
        QCOMPARE(fields.size(), CsvLog::HeaderRow().split(',').size());
        // Parsing the time field back must give the same instant, including the zone offset that
        // applied on that date. The microseconds are checked as text because QDateTime holds
        // milliseconds.
        const QDateTime time =
            QDateTime::fromString(QString::fromLatin1(fields[0]), Qt::ISODateWithMs);
        QCOMPARE(time.toMSecsSinceEpoch(), reading.TimeMs());
        QCOMPARE(time.offsetFromUtc(),
                 QDateTime(QDate(2026, 12, 16), QTime(10, 20)).offsetFromUtc());
        QVERIFY2(fields[0].contains("10:20:30.045123"), fields[0].constData());
        QCOMPARE(fields[1], QByteArray("1.500007"));
        QVERIFY2(row.endsWith(tail + "\r\n"), row.constData());
    }

    // Whatever the reading holds, its row stays short enough for the log's whole-row layout.
    void rowsStayShort() {
        Reading reading;
        // The members take values that print long, among them the last four-digit year, the lowest
        // int with its sign and the two-word flag text.
        reading.timeUs =
            (QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)).toMSecsSinceEpoch()) * 1000;
        reading.status = ReadingStatus::Ok;
        reading.count = 65535;
        reading.range = std::numeric_limits<int>::min();
        reading.calibration = CalibrationMode::Quick;
        reading.flag = RangeFlag::Under;
        reading.outsideCalibration = true;
        // The lowest float, a large number, a tiny one and NaN each meet three averages, twelve
        // rows in all. The average also serves as the offset, so the sums written to the row can
        // overflow to minus infinity.
        for (const float level : {-std::numeric_limits<float>::max(), -999'999'999'999.0f, -1e-38f,
                                  std::numeric_limits<float>::quiet_NaN()}) {
            reading.levelDbm = level;
            reading.uncertaintyDb = level;
            for (const double other : {-std::numeric_limits<double>::max(), -999'999'999'999.99,
                                       -std::numeric_limits<double>::infinity()}) {
                reading.averageDbm = other;
                const QByteArray row =
                    CsvLog::Row(reading, other, std::numeric_limits<qint64>::min(), false,
                                LimitVerdict::FailHigh);
                QVERIFY2(row.size() <= CsvLog::MaxRowBytes, row.constData());
            }
        }
    }

    // The calibration column names the frequency calibration; the flag column adds "outside"
    // when the frequency lies beyond it.
    void calibrationAndFlags_data() {
        QTest::addColumn<CalibrationMode>("mode");
        QTest::addColumn<RangeFlag>("flag");
        QTest::addColumn<bool>("outside");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("quick") << CalibrationMode::Quick << RangeFlag::None << false
                               << QByteArray(",quick,0.00,,,,,");
        QTest::newRow("table, over") << CalibrationMode::Table << RangeFlag::Over << false
                                     << QByteArray(",table,0.00,,,,over,");
        QTest::newRow("grid") << CalibrationMode::Grid << RangeFlag::None << false
                              << QByteArray(",grid,0.00,,,,,");
        QTest::newRow("grid, outside") << CalibrationMode::Grid << RangeFlag::None << true
                                       << QByteArray(",grid,0.00,,,,outside,");
        // Both words share the one flag field, joined by a space, so the column count stays the
        // same.
        QTest::newRow("grid, under and outside")
            << CalibrationMode::Grid << RangeFlag::Under << true
            << QByteArray(",grid,0.00,,,,under outside,");
    }
    void calibrationAndFlags() {
        QFETCH(CalibrationMode, mode);
        QFETCH(RangeFlag, flag);
        QFETCH(bool, outside);
        QFETCH(QByteArray, tail);
        Reading reading;
        reading.status = ReadingStatus::Ok;
        reading.levelDbm = -10.0f;
        reading.calibration = mode;
        reading.flag = flag;
        reading.outsideCalibration = outside;
        const QByteArray row = CsvLog::Row(reading, 0.0, 0);
        QVERIFY2(row.endsWith(tail + "\r\n"), row.constData());
    }

    void fieldQuoting_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("plain") << "quick" << QByteArray("quick");
        QTest::newRow("comma") << "a,b" << QByteArray("\"a,b\"");
        // A quote inside a field is doubled and the whole field is wrapped in quotes. Text without
        // a comma, quote or line break passes unchanged, as in the first row.
        QTest::newRow("quote") << "say \"hi\"" << QByteArray("\"say \"\"hi\"\"\"");
        QTest::newRow("line break") << "a\nb" << QByteArray("\"a\nb\"");
    }
    void fieldQuoting() {
        QFETCH(QString, text);
        QFETCH(QByteArray, field);
        QCOMPARE(CsvLog::Field(text), field);
    }

    // Rows reach the file on Flush (or the once-a-second timer), elapsed time from the first row
    // to the microsecond: fast mode takes several readings within one millisecond.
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
            // Times are 250 µs apart, starting 999 µs past a full second: .000999, .001249 and
            // .001499, with elapsed times 0, 0.000250 and 0.000500 s counted from the first row.
            reading.timeUs = 1'000'000'000'999 + 250LL * i;
            reading.count = static_cast<uint16_t>(2000 + i);
            log.Append(reading, 0.0);
        }
        QCOMPARE(log.Rows(), qint64(3));
        QVERIFY(log.Close());
        const QList<QByteArray> lines = FileBytes(QStringLiteral("run.csv")).split('\n');
        // Five parts: the header, three rows and the empty piece after the last newline. Splitting
        // at the newline leaves each carriage return in place, hence chopped(1) on the header and
        // the \r at the end of the last row.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], CsvLog::HeaderRow().chopped(1));
        QVERIFY(lines[1].contains(".000999") && lines[1].contains(",0.000000,-10.00,"));
        QVERIFY(lines[2].contains(".001249") && lines[2].contains(",0.000250,-10.00,"));
        QVERIFY(lines[3].contains(",0.000500,-10.00,1.0000e-04,2002,3,table,0.00,,,,,\r"));
    }

    // A disk that takes nothing more: the log stops once, naming the file and the reason.
    void failedWriteStopsTheLog() {
        CsvLog log;
        QString error;
        QVERIFY(!log.Open(QStringLiteral("/nonexistent-folder/run.csv"), error));
        QVERIFY(error.contains(QStringLiteral("/nonexistent-folder/run.csv")));
        // /dev/full is a Linux device that can be opened but fails writes as if the disk were
        // full. Where it is missing the rest is skipped; the checks above have already run.
        if (!QFile::exists(QStringLiteral("/dev/full"))) {
            QSKIP("no /dev/full here");
        }
        // The header does not fit: the open fails with the reason.
        QVERIFY(!log.Open(QStringLiteral("/dev/full"), error));
        QVERIFY2(error.startsWith(QStringLiteral("Logging to /dev/full stopped: ")),
                 qPrintable(error));
        QCOMPARE(log.Failure(), error);
        QVERIFY(!log.IsOpen());
        Reading reading;
        reading.levelDbm = 0.0f;
        // Once stopped, the log turns down further rows and flushes, and these attempts do not
        // change the message: after five rounds the row count is 0 and Failure() still returns the
        // text from Open.
        for (int i = 0; i < 5; ++i) {
            QVERIFY(!log.Append(reading, 0.0));
            QVERIFY(!log.Flush());
        }
        QVERIFY(!log.Close());
        QCOMPARE(log.Rows(), qint64(0));
        QCOMPARE(log.Failure(), error);
    }
};

QTEST_GUILESS_MAIN(TestPowerAndLog)
#include "test_power_and_log.moc"
