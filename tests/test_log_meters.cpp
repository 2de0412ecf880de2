#include "logbook/CsvLog.h"
#include "support/TestSettingsHome.h"

#include <QFile>
#include <QtTest>

#include <limits>

Q_DECLARE_METATYPE(LogColumns)

namespace {

Reading Measured(float levelDbm, const QString& meter) {
    Reading reading;
    reading.timeUs = 1'767'225'600'000'000;
    reading.status = ReadingStatus::Ok;
    reading.count = 2600;
    reading.levelDbm = levelDbm;
    reading.averageDbm = levelDbm;
    reading.range = 2;
    reading.meter = meter;
    return reading;
}

// The fields of a row after the flag column, the pad left out.
QList<QByteArray> MeterFields(const QByteArray& row) {
    QList<QByteArray> fields = row.chopped(2).split(',');
    return fields.mid(12, fields.size() - 13);
}

} // namespace

// The log of several meters: the meter column and the line's figures, in the header and the rows,
// and a log of one layout never added to as another.
class TestLogMeters : public QObject {
    Q_OBJECT
private slots:
    void headerFollowsTheColumns_data() {
        QTest::addColumn<LogColumns>("columns");
        QTest::addColumn<QByteArray>("added");
        QTest::newRow("single meter") << LogColumns{} << QByteArray();
        QTest::newRow("meters") << LogColumns{true, false, false} << QByteArray("meter,");
        QTest::newRow("two meters")
            << LogColumns{true, true, false} << QByteArray("meter,ratio_db,");
        QTest::newRow("on a coupler")
            << LogColumns{true, true, true}
            << QByteArray("meter,ratio_db,forward_dbm,reflected_dbm,return_loss_db,gamma,swr,"
                          "mismatch_loss_db,net_w,");
    }
    void headerFollowsTheColumns() {
        QFETCH(LogColumns, columns);
        QFETCH(QByteArray, added);
        const QByteArray plain = CsvLog::HeaderRow();
        QCOMPARE(CsvLog::HeaderRow(columns), plain.chopped(5) + added + "pad\r\n");
        // Every row has the header's fields.
        const QByteArray row = CsvLog::Row(Measured(-20.0f, QStringLiteral("DL000001")), 0.0, 0,
                                           false, LimitVerdict::None, columns);
        QCOMPARE(row.count(','), CsvLog::HeaderRow(columns).count(','));
        QVERIFY(row.size() <= CsvLog::MaxRowBytesWith(columns));
        const QByteArray pause = CsvLog::Row(Measured(-20.0f, QStringLiteral("DL000001")), 0.0, 0,
                                             true, LimitVerdict::None, columns);
        QCOMPARE(pause.count(','), CsvLog::HeaderRow(columns).count(','));
    }

    // The figures as measured, an infinite SWR as "inf", and nothing where a level is missing.
    void lineFigures_data() {
        QTest::addColumn<std::optional<double>>("forwardDbm");
        QTest::addColumn<std::optional<double>>("reflectedDbm");
        QTest::addColumn<QByteArray>("fields");
        QTest::newRow("gamma 0.2") << std::optional(-20.0) << std::optional(-20.0 - 13.979400087)
                                   << QByteArray("DL000002,-13.98,0.00,-13.98,13.98,0.2000,1.500,"
                                                 "0.177,9.6000e-04");
        QTest::newRow("matched") << std::optional(-20.0) << std::optional(-80.0)
                                 << QByteArray("DL000002,-60.00,0.00,-60.00,60.00,0.0010,1.002,"
                                               "0.000,1.0000e-03");
        QTest::newRow("total") << std::optional(-20.0) << std::optional(-17.0)
                               << QByteArray("DL000002,3.00,0.00,3.00,-3.00,1.4125,inf,inf,"
                                             "-9.9526e-04");
        QTest::newRow("no forward level") << std::optional<double>() << std::optional(-30.0)
                                          << QByteArray("DL000002,,,-10.00,,,,,");
    }
    void lineFigures() {
        QFETCH(std::optional<double>, forwardDbm);
        QFETCH(std::optional<double>, reflectedDbm);
        QFETCH(QByteArray, fields);
        LoggedLine line;
        line.ratioDb = RatioDb(reflectedDbm, forwardDbm);
        line.line = ReadLine(forwardDbm, reflectedDbm, {20.0, 20.0});
        const QByteArray row =
            CsvLog::Row(Measured(-30.0f, QStringLiteral("DL000002")), 0.0, 0, false,
                        LimitVerdict::None, LogColumns{true, true, true}, line);
        QCOMPARE(MeterFields(row).join(','), fields);
    }

    // A meter's name with a comma is quoted, as any text field is.
    void meterNameIsAField() {
        const QByteArray row = CsvLog::Row(Measured(-20.0f, QStringLiteral("A,B")), 0.0, 0, false,
                                           LimitVerdict::None, LogColumns{true, false, false});
        QVERIFY(row.endsWith(",\"A,B\",\r\n"));
    }

    // A log of one layout is never added to as another; its own layout goes on.
    void appendKeepsTheLayout() {
        TestSettingsHome home;
        const QString path = home.workPath() + QStringLiteral("/two.csv");
        const LogColumns two{true, true, false};
        {
            CsvLog log;
            QString error;
            QVERIFY2(log.Open(path, error, LogOpening::Replace, two), qPrintable(error));
            QVERIFY(log.Append(Measured(-20.0f, QStringLiteral("DL000001")), 0.0));
            QVERIFY(log.Close());
        }
        for (const LogColumns& other : {LogColumns{}, LogColumns{true, false, false}}) {
            CsvLog log;
            QString error;
            QVERIFY(!log.Open(path, error, LogOpening::Append, other));
            QVERIFY2(error.contains(QStringLiteral("not the log's header")), qPrintable(error));
        }
        CsvLog log;
        QString error;
        QVERIFY2(log.Open(path, error, LogOpening::Append, two), qPrintable(error));
        QVERIFY(log.Append(Measured(-21.0f, QStringLiteral("DL000002")), 0.0));
        QVERIFY(log.Close());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0) + '\n', CsvLog::HeaderRow(two));
        QVERIFY(lines.at(2).contains(",DL000002,"));
    }
};

QTEST_GUILESS_MAIN(TestLogMeters)
#include "test_log_meters.moc"
