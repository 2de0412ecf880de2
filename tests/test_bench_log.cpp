#include "logbook/CsvLog.h"
#include "measure/Power.h"
#include "state/MeterHold.h"
#include "support/BenchOnWindow.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"
#include "support/TestSettingsHome.h"

#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <chrono>
#include <cmath>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(Decimation)

namespace {

using namespace std::chrono_literals;

// A FIFO standing in for a slow or stalled disk: the writer's open waits until the reader opens
// it, and its writes wait while the reader does not read. The reader keeps everything until the
// writer closes.
class FifoReader {
public:
    explicit FifoReader(const QString& path) : path_(QFile::encodeName(path)) {
        made_ = mkfifo(path_.constData(), 0600) == 0;
    }
    ~FifoReader() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    bool Made() const { return made_; }
    // Opens the reading end `openAfter` from now and starts reading `readAfter` later.
    void Open(std::chrono::milliseconds openAfter = 0ms,
              std::chrono::milliseconds readAfter = 0ms) {
        thread_ = std::thread([this, openAfter, readAfter] {
            std::this_thread::sleep_for(openAfter);
            const int fd = open(path_.constData(), O_RDONLY);
            std::this_thread::sleep_for(readAfter);
            char chunk[65536];
            for (ssize_t n = 0; (n = read(fd, chunk, sizeof chunk)) > 0;) {
                received_.append(chunk, n);
            }
            close(fd);
        });
    }
    // Everything read, once the writer has closed.
    QByteArray Received() {
        thread_.join();
        return received_;
    }

private:
    QByteArray path_;
    bool made_ = false;
    std::thread thread_;
    QByteArray received_;
};

Reading Measured(qint64 timeUs, uint16_t count, float levelDbm, RangeFlag flag) {
    Reading reading;
    reading.timeUs = timeUs;
    reading.status = ReadingStatus::Ok;
    reading.count = count;
    reading.levelDbm = levelDbm;
    reading.range = 1;
    reading.flag = flag;
    return reading;
}

// The data rows of a log, split into fields.
QList<QList<QByteArray>> Rows(const QByteArray& log) {
    QList<QList<QByteArray>> rows;
    const QList<QByteArray> lines = log.split('\n');
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        rows << lines[i].trimmed().split(',');
    }
    return rows;
}

QList<QList<QByteArray>> LogRows(const QString& path) {
    return Rows(FileBytes(path));
}

// Readings 0 to n-1 of a run, each with its number (modulo the counts) as its count.
void AppendReadings(BenchLog& log, qint64 n) {
    for (qint64 i = 0; i < n; ++i) {
        log.Append(
            Measured(1'000'000'000 + i, static_cast<uint16_t>(i % 4096), -20.0f, RangeFlag::None),
            0.0);
    }
}

// The rows of a log hold readings 0 to n-1 in order.
bool HoldsFirstReadings(const QList<QList<QByteArray>>& rows, qint64 n) {
    if (rows.size() != n) {
        return false;
    }
    for (qint64 i = 0; i < n; ++i) {
        if (rows[i].size() != CsvLog::HeaderRow().split(',').size() ||
            rows[i][4].toLongLong() != i % 4096) {
            return false;
        }
    }
    return true;
}

} // namespace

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
            QCOMPARE(fields.size(), CsvLog::HeaderRow().split(',').size());
            // The time to the microsecond: read to the millisecond, then the three digits more.
            const qsizetype point = fields[0].indexOf('.');
            QCOMPARE(fields[0].mid(point + 1, 6).toLongLong(), reading.timeUs % 1'000'000);
            const QDateTime time = QDateTime::fromString(
                QString::fromLatin1(fields[0].left(point + 4) + fields[0].mid(point + 7)),
                Qt::ISODateWithMs);
            QCOMPARE(time.toMSecsSinceEpoch(), reading.TimeMs());
            QCOMPARE(time.offsetFromUtc(),
                     QDateTime::fromMSecsSinceEpoch(reading.TimeMs()).offsetFromUtc());
            QCOMPARE(fields[1].size() - fields[1].indexOf('.') - 1, 6);
            QCOMPARE(qRound64(fields[1].toDouble() * 1e6),
                     reading.timeUs - readings.first().timeUs);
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
            QCOMPARE(fields[9], reading.uncertaintyDb
                                    ? QByteArray::number(double(*reading.uncertaintyDb), 'f', 3)
                                    : QByteArray());
            // The limits are off.
            QCOMPARE(fields[10], QByteArray());
            QCOMPARE(fields[11], reading.flag == RangeFlag::Over    ? QByteArray("over")
                                 : reading.flag == RangeFlag::Under ? QByteArray("under")
                                                                    : QByteArray());
            QCOMPARE(fields[12].trimmed(), QByteArray());
        }
        // From the second reading on, the readings' spread is known and so is the uncertainty.
        QVERIFY(readings.last().uncertaintyDb.has_value());
        // The level moved on every reading of the first run, so every row is its own.
        QVERIFY(lines[3] != lines[4]);
    }

    // Mean of n: each log starts a fresh group, owing nothing to the readings of the log before;
    // a group with a reading over the top is flagged over.
    // A dialog that holds the meter pauses the loop: the log says where, with no level, and the
    // readings on either side keep their own times.
    void pauseIsMarkedInTheLog() {
        BenchOnWindow b;
        const QString path = QDir::current().filePath(QStringLiteral("paused.csv"));
        b.bench->Log().Start(path);
        b.Run(6, [&b](int pass) {
            if (pass == 3) {
                const MeterHold hold(b.w.state, QStringLiteral("the calibration editor"));
                QEventLoop dialog;
                QTimer::singleShot(200, &dialog, &QEventLoop::quit);
                dialog.exec();
            }
        });
        QSignalSpy finished(&b.bench->Log(), &BenchLog::finished);
        b.bench->Log().Stop();
        QVERIFY(finished.wait());
        QList<QByteArray> lines = FileBytes(path).split('\n');
        lines.removeFirst();
        lines.removeLast();
        QCOMPARE(lines.size(), 7);
        QList<double> elapsed;
        for (const QByteArray& line : lines) {
            elapsed << line.split(',').at(1).toDouble();
        }
        const QList<QByteArray> pause = lines.at(3).split(',');
        QCOMPARE(pause.size(), CsvLog::HeaderRow().split(',').size());
        QCOMPARE(pause.at(11), QByteArray("paused"));
        for (int field = 2; field <= 10; ++field) {
            QVERIFY2(pause.at(field).isEmpty(), lines.at(3).constData());
        }
        // The pause row lies within the dialog's gap between two readings.
        QVERIFY(std::is_sorted(elapsed.begin(), elapsed.end()));
        QVERIFY2(elapsed.at(4) - elapsed.at(2) >= 0.15, lines.at(4).constData());
    }

    void meanOfNStartsAfreshInEachLog() {
        TestSettingsHome home;
        ScriptedPrompts prompts;
        BenchLog log(prompts);
        log.SetDecimation(Decimation::MeanOfN, 4);
        QSignalSpy finished(&log, &BenchLog::finished);
        log.Start(QStringLiteral("first.csv"));
        for (int i = 0; i < 6; ++i) {
            log.Append(Measured(1'000'000 + i, 100, -30.0f, RangeFlag::None), 0.0);
        }
        log.Stop();
        QVERIFY(finished.wait());
        log.Start(QStringLiteral("second.csv"));
        for (int i = 0; i < 4; ++i) {
            log.Append(
                Measured(2'000'000 + i, 200, -10.0f, i == 1 ? RangeFlag::Over : RangeFlag::None),
                0.0);
        }
        log.Stop();
        QTRY_COMPARE(finished.size(), 2);

        const QList<QList<QByteArray>> first = LogRows(QStringLiteral("first.csv"));
        QCOMPARE(first.size(), 1);
        QCOMPARE(first[0][4], QByteArray("100"));
        QCOMPARE(first[0][11], QByteArray());
        const QList<QList<QByteArray>> second = LogRows(QStringLiteral("second.csv"));
        QCOMPARE(second.size(), 1);
        QCOMPARE(second[0][1], QByteArray("0.000000"));
        QCOMPARE(second[0][2], QByteArray("-10.00"));
        QCOMPARE(second[0][4], QByteArray("200"));
        QCOMPARE(second[0][11], QByteArray("over"));
    }

    // The limit column judges each row's level as logged, offset applied: the mean of a group
    // when the log keeps means. The band is -25 to -15 dBm.
    void limitColumnJudgesTheRowsLevel_data() {
        QTest::addColumn<Decimation>("mode");
        QTest::addColumn<float>("first");
        QTest::addColumn<float>("second");
        QTest::addColumn<double>("offsetDb");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QList<QByteArray>>("limits");
        QTest::newRow("within") << Decimation::EveryReading << -20.0f << -15.0f << 0.0 << true
                                << QList<QByteArray>{"pass", "pass"};
        QTest::newRow("offset lifts one above")
            << Decimation::EveryReading << -20.0f << -15.0f << 2.0 << true
            << QList<QByteArray>{"pass", "fail-high"};
        QTest::newRow("offset drops one below")
            << Decimation::EveryReading << -20.0f << -24.0f << -2.0 << true
            << QList<QByteArray>{"pass", "fail-low"};
        QTest::newRow("limits off") << Decimation::EveryReading << -40.0f << 0.0f << 0.0 << false
                                    << QList<QByteArray>{"", ""};
        // -30 and -10 dBm, each outside the band, average as power to -12.96 dBm: above it.
        QTest::newRow("mean of two") << Decimation::MeanOfN << -30.0f << -10.0f << 0.0 << true
                                     << QList<QByteArray>{"fail-high"};
    }
    void limitColumnJudgesTheRowsLevel() {
        QFETCH(Decimation, mode);
        QFETCH(float, first);
        QFETCH(float, second);
        QFETCH(double, offsetDb);
        QFETCH(bool, enabled);
        QFETCH(QList<QByteArray>, limits);
        TestSettingsHome home;
        ScriptedPrompts prompts;
        BenchLog log(prompts);
        log.SetDecimation(mode, 2);
        QSignalSpy finished(&log, &BenchLog::finished);
        log.Start(QStringLiteral("limits.csv"));
        const LimitCheck band{enabled, -15.0, -25.0};
        log.Append(Measured(1'000'000, 100, first, RangeFlag::None), offsetDb, band);
        log.Append(Measured(1'000'001, 900, second, RangeFlag::None), offsetDb, band);
        log.Stop();
        QVERIFY(finished.wait());
        const QList<QList<QByteArray>> rows = LogRows(QStringLiteral("limits.csv"));
        QCOMPARE(rows.size(), limits.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i][10], limits[i]);
        }
    }

    // Rows handed over just before the log closes, or the program with it, all reach a file
    // that is slow to take them (a FIFO whose reader comes 300 ms late).
    void lastRowsReachASlowFile_data() {
        QTest::addColumn<bool>("stopFirst");
        QTest::newRow("the program closes while logging") << false;
        QTest::newRow("stopped just before the program closes") << true;
    }
    void lastRowsReachASlowFile() {
        QFETCH(bool, stopFirst);
        TestSettingsHome home;
        FifoReader reader(QStringLiteral("slow.csv"));
        QVERIFY(reader.Made());
        ScriptedPrompts prompts;
        {
            BenchLog log(prompts);
            log.Start(QStringLiteral("slow.csv"));
            reader.Open(300ms);
            AppendReadings(log, 3000);
            if (stopFirst) {
                log.Stop();
            }
        }
        QVERIFY(HoldsFirstReadings(Rows(reader.Received()), 3000));
        QVERIFY(prompts.shown.isEmpty());
    }

    // A disk that does not keep up fills the writer's queue: rows beyond it are dropped and
    // counted, said once, and the closing line gives their number. The rows taken all reach the
    // file once the disk catches up.
    void fullQueueDropsAndCounts() {
        TestSettingsHome home;
        FifoReader reader(QStringLiteral("stalled.csv"));
        QVERIFY(reader.Made());
        ScriptedPrompts prompts;
        BenchLog log(prompts);
        QSignalSpy dropped(&log, &BenchLog::rowsDropped);
        QSignalSpy states(&log, &BenchLog::stateChanged);
        QSignalSpy finished(&log, &BenchLog::finished);
        log.Start(QStringLiteral("stalled.csv"));
        const qint64 extra = 5000;
        AppendReadings(log, LogWriter::QueueRows + extra);
        log.HandOver();
        QCOMPARE(log.Rows(), LogWriter::QueueRows + extra);
        QCOMPARE(log.Dropped(), extra);
        QTRY_COMPARE(dropped.size(), 1);
        QVERIFY(dropped.first().first().toString().contains(QStringLiteral("stalled.csv")));

        reader.Open();
        log.Stop();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60'000);
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(log.Dropped(), extra);
        QCOMPARE(states.last().first().toString(),
                 QStringLiteral("Log complete: %1 rows in stalled.csv; %2 rows dropped: the disk "
                                "did not keep up")
                     .arg(LogWriter::QueueRows)
                     .arg(extra));
        QVERIFY(HoldsFirstReadings(Rows(reader.Received()), LogWriter::QueueRows));
    }

    // A file that has taken nothing by the time the program must close: the user is told how
    // many rows did not reach it.
    void rowsStillWaitingAreCountedWhenTheProgramCloses() {
        TestSettingsHome home;
        FifoReader reader(QStringLiteral("stuck.csv"));
        QVERIFY(reader.Made());
        ScriptedPrompts prompts;
        BenchLog log(prompts);
        log.Start(QStringLiteral("stuck.csv"));
        // Opened at once, read only after the wait: far more rows than the pipe holds wait.
        reader.Open(0ms, 2000ms);
        AppendReadings(log, 20'000);
        const QString missing = log.Finish(300);
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^(\\d+) rows did not reach the log stuck.csv"))
                .match(missing);
        QVERIFY2(match.hasMatch(), qPrintable(missing));
        QVERIFY(match.captured(1).toLongLong() > 0);
        QVERIFY(match.captured(1).toLongLong() <= 20'000);
        // The writer goes on: once the disk takes them, every row is there after all.
        QVERIFY(HoldsFirstReadings(Rows(reader.Received()), 20'000));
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
