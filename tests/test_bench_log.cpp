#include "logbook/CsvLog.h"
#include "measure/Power.h"
#include "support/BenchOnWindow.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

// The bench's CSV log, written on its own thread during simulated runs and read back.
class TestBenchLog : public QObject {
    Q_OBJECT
private slots:
    // File > Log readings… with a 30 dB offset on range 2, the level changing on every reading:
    // one row per reading, every column as the reading was taken.
    void everyColumnOfASimulatedRun() {
        BenchOnWindow b;
        b.Find<QDoubleSpinBox>("spnOffsetRange2")->setValue(30.0);
        const QString path = QDir::current().filePath(QStringLiteral("run.csv"));
        b.w.prompts.files.push_back(QDir::current().filePath(QStringLiteral("run")));
        b.w.form.findChild<QAction*>(QStringLiteral("mnuLogReadings"))->trigger();
        QVERIFY(b.bench->Log().IsOn());
        QCOMPARE(b.bench->Log().Path(), path);

        QList<Reading> readings;
        connect(&b.w.form.Measuring().Feed(), &ReadingFeed::readingTaken, this,
                [&readings](const Reading& reading) { readings << reading; });
        b.Run(25, [&b](int pass) { b.w.sim.Rf().SetLevelDbm(-45.0 + 2.5 * pass); });
        QTRY_COMPARE(b.Text("lblBenchLogRows"), QStringLiteral("25 rows"));
        QCOMPARE(b.Text("lblBenchLogState"),
                 QStringLiteral("Logging to %1").arg(QDir::toNativeSeparators(path)));
        b.w.sim.Rf().SetLevelDbm(-10.0);
        b.Run(10);
        QCOMPARE(readings.size(), 35);

        QSignalSpy finished(&b.bench->Log(), &BenchLog::finished);
        b.Click("cmdBenchLog");
        QVERIFY(!b.bench->Log().IsOn());
        QVERIFY(finished.wait());
        QCOMPARE(finished.first().first().toString(), path);
        QVERIFY(b.Text("lblBenchLogState").startsWith(QStringLiteral("Log complete: 35 rows")));

        const QList<QByteArray> lines = FileBytes(path).split('\n');
        QCOMPARE(lines.size(), readings.size() + 2);
        QCOMPARE(lines.first() + '\n', CsvLog::HeaderRow());
        QVERIFY(lines.last().isEmpty());
        for (int i = 0; i < readings.size(); ++i) {
            const Reading& reading = readings[i];
            QByteArray line = lines[i + 1];
            QVERIFY(line.endsWith('\r'));
            line.chop(1);
            const QList<QByteArray> fields = line.split(',');
            QCOMPARE(fields.size(), 9);
            const QDateTime time =
                QDateTime::fromString(QString::fromLatin1(fields[0]), Qt::ISODateWithMs);
            QCOMPARE(time.toMSecsSinceEpoch(), reading.TimeMs());
            QCOMPARE(time.offsetFromUtc(),
                     QDateTime::fromMSecsSinceEpoch(reading.TimeMs()).offsetFromUtc());
            QCOMPARE(fields[1].toDouble(),
                     static_cast<double>(reading.TimeMs() - readings.first().TimeMs()) / 1000.0);
            QVERIFY(reading.levelDbm.has_value());
            const double level = static_cast<double>(*reading.levelDbm) + 30.0;
            QVERIFY(std::fabs(fields[2].toDouble() - level) <= 0.005 + 1e-9);
            QVERIFY(std::fabs(fields[3].toDouble() / DbmToWatts(level) - 1.0) <= 1e-3);
            QCOMPARE(fields[4].toInt(), int(reading.count));
            QCOMPARE(fields[5], QByteArray("2"));
            QCOMPARE(fields[6], QByteArray("quick"));
            QCOMPARE(fields[7], QByteArray("30.00"));
            // Averaging of one: the average is the level.
            QCOMPARE(fields[8], fields[2]);
        }
        // The level moved on every reading of the first run, so every row is its own.
        QVERIFY(lines[3] != lines[4]);
    }

    // A log that cannot be written stops with one message naming the file and the reason.
    void failureStopsTheLogWithOneMessage_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder missing") << "/nonexistent-folder/run.csv"
                                        << "No such file or directory";
        QTest::newRow("disk full") << "/dev/full"
                                   << "No space left on device";
    }
    void failureStopsTheLogWithOneMessage() {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        if (path == QStringLiteral("/dev/full") && !QFile::exists(path)) {
            QSKIP("no /dev/full here");
        }
        BenchOnWindow b;
        b.w.prompts.shown.clear();
        b.w.prompts.files.push_back(path);
        // /dev/full exists: replacing it is confirmed first.
        b.w.prompts.answers.push_back(PromptAnswer::Yes);
        b.Click("cmdBenchLog");
        const qsizetype asked = b.w.prompts.shown.size();
        b.Run(12);
        QTRY_COMPARE(b.w.prompts.shown.size(), asked + 1);
        const ScriptedPrompts::Shown& message = b.w.prompts.shown.last();
        QVERIFY2(message.text.contains(path) && message.text.contains(reason),
                 qPrintable(message.text));
        QCOMPARE(message.icon, PromptIcon::Warning);
        QVERIFY(!b.bench->Log().IsOn());
        QTRY_COMPARE(b.Text("lblBenchLogState"), message.text);
        QCOMPARE(b.Find<QPushButton>("cmdBenchLog")->text(), QStringLiteral("Start log\u2026"));
        // Readings after the failure are no longer kept for the file.
        const qint64 rows = b.bench->Log().Rows();
        b.Run(12);
        QCoreApplication::processEvents();
        QCOMPARE(b.bench->Log().Rows(), rows);
        QCOMPARE(b.w.prompts.shown.size(), asked + 1);
    }

    // Cancelled, or an existing file the user keeps: no log, the file untouched.
    void nothingStartsWithoutAFile_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled") << true;
        QTest::newRow("keep the existing file") << false;
    }
    void nothingStartsWithoutAFile() {
        QFETCH(bool, cancel);
        BenchOnWindow b;
        const QString path = QDir::current().filePath(QStringLiteral("kept.csv"));
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("measured before\n");
        existing.close();
        b.w.prompts.shown.clear();
        b.w.prompts.files.push_back(cancel ? std::optional<QString>() : path);
        b.Click("cmdBenchLog");
        QVERIFY(!b.bench->Log().IsOn());
        QCOMPARE(b.w.prompts.shown.size(), cancel ? 0 : 1);
        QCOMPARE(FileBytes(path), QByteArray("measured before\n"));
    }
};

QTEST_MAIN(TestBenchLog)
#include "test_bench_log.moc"
