// How the CSV log reaches its file: whole rows, no row across a 4 KiB boundary, and a write the
// system cuts short (here by a file size limit) cut back to the last whole row.
#include "logbook/CsvLog.h"
#include "support/TestFiles.h"
#include "support/TestSettingsHome.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/resource.h>

namespace {

constexpr double OffsetDb = 6.0;

// Reading i of a test log; with `hugeEvery`, every so many readings carry the widest fields a
// row can have (levels from a calibration extrapolated far off its points).
Reading NthReading(int i, int hugeEvery = 0) {
    Reading reading;
    reading.timeUs = 1'700'000'000'000'000 + 1300LL * i + (i * i) % 7;
    reading.status = ReadingStatus::Ok;
    reading.count = static_cast<uint16_t>((i * 37) % 4096);
    if (i % 11 != 0) {
        reading.levelDbm = static_cast<float>((i * 7) % 950) / 10.0f - 82.0f;
    }
    reading.range = i % 4 + 1;
    reading.calibration = i % 3 == 0 ? CalibrationMode::Table : CalibrationMode::Quick;
    reading.flag = i % 5 == 1 ? RangeFlag::Over : i % 5 == 2 ? RangeFlag::Under : RangeFlag::None;
    if (hugeEvery > 0 && i % hugeEvery == 0) {
        reading.levelDbm = -3.4e38f;
        reading.averageDbm = -1.7e308;
        reading.range = -2'000'000'000;
    }
    return reading;
}

// Writes `rows` readings, flushing after every `flushEvery`, and closes the log.
bool WriteLog(CsvLog& log, const QString& path, int rows, int flushEvery, int hugeEvery = 0) {
    QString error;
    if (!log.Open(path, error)) {
        return false;
    }
    for (int i = 0; i < rows; ++i) {
        log.Append(NthReading(i, hugeEvery), OffsetDb);
        if ((i + 1) % flushEvery == 0) {
            log.Flush();
        }
    }
    return log.Close();
}

// The file's lines (CR LF kept) after the header.
QList<QByteArray> DataRows(const QByteArray& file) {
    QList<QByteArray> rows;
    for (qsizetype begin = CsvLog::HeaderRow().size(); begin < file.size();) {
        const qsizetype end = file.indexOf('\n', begin) + 1;
        if (end == 0) {
            rows << file.mid(begin);
            break;
        }
        rows << file.mid(begin, end - begin);
        begin = end;
    }
    return rows;
}

// A limit on the size of the files this process writes, for one test; writes beyond it come
// back short instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit before_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace

class TestLogWrites : public QObject {
    Q_OBJECT
private slots:
    // Every 4 KiB boundary of the file falls between two rows; a row stretched to reach one
    // differs from its plain form only by spaces in its pad field, which a CSV reader takes as
    // blanks beside the values.
    void noRowCrossesABlock_data() {
        QTest::addColumn<int>("flushEvery");
        QTest::addColumn<int>("hugeEvery");
        QTest::newRow("one flush at the end") << 100'000 << 0;
        QTest::newRow("a flush every 37 rows") << 37 << 0;
        QTest::newRow("a flush every row") << 1 << 0;
        QTest::newRow("the widest rows, one flush") << 100'000 << 1;
        QTest::newRow("the widest rows every 3rd, a flush every 5 rows") << 5 << 3;
    }
    void noRowCrossesABlock() {
        QFETCH(int, flushEvery);
        QFETCH(int, hugeEvery);
        TestSettingsHome home;
        CsvLog log;
        const int rowCount = 3000;
        QVERIFY(WriteLog(log, QStringLiteral("long.csv"), rowCount, flushEvery, hugeEvery));
        QCOMPARE(log.RowsWritten(), rowCount);
        const QByteArray file = FileBytes(QStringLiteral("long.csv"));
        QVERIFY(file.startsWith(CsvLog::HeaderRow()));
        QVERIFY(file.size() > 40 * CsvLog::PageBytes);
        for (qint64 boundary = CsvLog::PageBytes; boundary < file.size();
             boundary += CsvLog::PageBytes) {
            QCOMPARE(file.at(boundary - 1), '\n');
        }

        const QList<QByteArray> rows = DataRows(file);
        QCOMPARE(rows.size(), rowCount);
        const int columns = static_cast<int>(CsvLog::HeaderRow().split(',').size());
        int stretched = 0;
        const qint64 firstUs = NthReading(0, hugeEvery).timeUs;
        for (int i = 0; i < rowCount; ++i) {
            const Reading reading = NthReading(i, hugeEvery);
            const QByteArray plain = CsvLog::Row(reading, OffsetDb, reading.timeUs - firstUs);
            QVERIFY(plain.size() <= CsvLog::MaxRowBytes);
            QList<QByteArray> fields = rows[i].chopped(2).split(',');
            QCOMPARE(fields.size(), columns);
            QCOMPARE(fields.last().trimmed(), QByteArray());
            if (rows[i] != plain) {
                ++stretched;
            }
            fields.last() = QByteArray();
            QCOMPARE(fields.join(',') + "\r\n", plain);
        }
        // About one row a block is stretched, never more.
        QVERIFY(stretched >= 1);
        QVERIFY(stretched <= file.size() / CsvLog::PageBytes);
    }

    // A write that stops part way (here at a file size limit, as on a full disk) stops the log
    // and leaves the rows that were whole, and nothing of the next one.
    void shortWriteLeavesWholeRows_data() {
        QTest::addColumn<int>("limit");
        QTest::newRow("inside the first block") << 3000;
        QTest::newRow("just after a boundary") << 4096 + 50;
        QTest::newRow("deep in the log") << 20'000;
    }
    void shortWriteLeavesWholeRows() {
        QFETCH(int, limit);
        TestSettingsHome home;
        {
            CsvLog whole;
            QVERIFY(WriteLog(whole, QStringLiteral("whole.csv"), 1000, 100));
        }
        const QByteArray reference = FileBytes(QStringLiteral("whole.csv"));
        QVERIFY(reference.size() > limit);

        CsvLog log;
        {
            FileSizeLimit sizeLimit(static_cast<rlim_t>(limit));
            QVERIFY(!WriteLog(log, QStringLiteral("cut.csv"), 1000, 100));
        }
        QVERIFY(!log.IsOpen());
        const QString message = log.Failure();
        QVERIFY2(message.startsWith(QStringLiteral("Logging to cut.csv stopped: ")),
                 qPrintable(message));
        const QByteArray cut = FileBytes(QStringLiteral("cut.csv"));
        QVERIFY(cut.endsWith("\r\n"));
        QVERIFY(cut.size() <= limit);
        // The rows that fitted below the limit are kept, and counted as written.
        QVERIFY(cut.size() > limit - CsvLog::MaxRowBytes);
        QCOMPARE(cut, reference.left(cut.size()));
        QCOMPARE(log.RowsWritten(), DataRows(cut).size());
    }

    // A file removed, or replaced by another, while the log writes to it: its rows are gone with
    // it, and closing says so instead of reporting success.
    void fileGoneFromItsPathFailsTheLog_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("file removed") << "remove";
        QTest::newRow("file replaced") << "replace";
        QTest::newRow("folder removed") << "remove folder";
    }
    void fileGoneFromItsPathFailsTheLog() {
        QFETCH(QString, what);
        TestSettingsHome home;
        QVERIFY(QDir().mkdir(QStringLiteral("dir")));
        const QString path = QStringLiteral("dir/run.csv");
        CsvLog log;
        QString error;
        QVERIFY(log.Open(path, error));
        for (int i = 0; i < 10; ++i) {
            QVERIFY(log.Append(NthReading(i), OffsetDb));
        }
        QVERIFY(log.Flush());
        if (what == QStringLiteral("remove folder")) {
            QVERIFY(QDir(QStringLiteral("dir")).removeRecursively());
        } else {
            QVERIFY(QFile::remove(path));
        }
        if (what == QStringLiteral("replace")) {
            QFile other(path);
            QVERIFY(other.open(QIODevice::WriteOnly));
        }
        for (int i = 10; i < 20; ++i) {
            QVERIFY(log.Append(NthReading(i), OffsetDb));
        }
        QVERIFY(!log.Close());
        QVERIFY2(log.Failure().startsWith(QStringLiteral("Logging to dir/run.csv stopped: the file "
                                                         "was removed or replaced")),
                 qPrintable(log.Failure()));
        QVERIFY(!log.IsOpen());
    }

    // Appending goes on after the last row of a log of the same layout, with no second header,
    // elapsed time counted from this log's first row, and no row across a block; a missing or
    // empty file gets a new log. Any other file is refused and left as it was.
    void appendGoesOnAfterTheLastRow_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("refusal");
        const QByteArray header = CsvLog::HeaderRow();
        // Over two blocks, as a log writes them.
        QByteArray earlierRun;
        {
            QTemporaryDir folder;
            CsvLog earlier;
            QVERIFY(WriteLog(earlier, folder.filePath(QStringLiteral("earlier.csv")), 150, 30));
            earlierRun = FileBytes(folder.filePath(QStringLiteral("earlier.csv")));
            QVERIFY(earlierRun.size() > 2 * CsvLog::PageBytes);
        }
        QTest::newRow("a log of an earlier run") << true << earlierRun << QString();
        QTest::newRow("the header alone") << true << header << QString();
        QTest::newRow("missing file") << false << QByteArray() << QString();
        QTest::newRow("empty file") << true << QByteArray() << QString();
        QTest::newRow("another header")
            << true << QByteArray("time,elapsed_s,level,watts\r\n1,2,3,4\r\n")
            << "its first line is not the log's header (column 3 is \"level\" where the log's "
               "header has \"level_dbm\")";
        QTest::newRow("a column short")
            << true << header.chopped(6) + "\r\n"
            << "its first line is not the log's header (it ends after column 12 where the log's "
               "header goes on with \"pad\")";
        QTest::newRow("a column more")
            << true << header.chopped(2) + ",note\r\n"
            << "its first line is not the log's header (it has a column 14, \"note\", beyond the "
               "last of the log's header)";
        // A log written before the limit column: its rows would not line up with ours.
        QTest::newRow("no limit column")
            << true << QByteArray(header).replace("limit,", "")
            << "its first line is not the log's header (column 11 is \"flag\" where the log's "
               "header has \"limit\")";
        QTest::newRow("LF line ends") << true << header.chopped(2) + "\n"
                                      << "its first line is not the log's header (it ends in LF "
                                         "where the log's header ends in CR LF)";
        QTest::newRow("last row cut short")
            << true << earlierRun + "2026-12-16T10:20:30.045123+01:00,0.0"
            << "its last row has no line end (it was cut short, or written by another program)";
        QTest::newRow("not text") << true << QByteArray("\x01\x02\x03", 3)
                                  << "its first line is not the log's header (column 1 is "
                                     "\"\uFFFD\uFFFD\uFFFD\" where the log's header has "
                                     "\"time\")";
    }
    void appendGoesOnAfterTheLastRow() {
        QFETCH(bool, present);
        QFETCH(QByteArray, before);
        QFETCH(QString, refusal);
        TestSettingsHome home;
        const QString path = QStringLiteral("kept.csv");
        if (present) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(before), before.size());
        }
        CsvLog log;
        QString error;
        const bool opened = log.Open(path, error, LogOpening::Append);
        if (!refusal.isEmpty()) {
            QVERIFY(!opened);
            QCOMPARE(error, QStringLiteral("Cannot append to the log file kept.csv: ") + refusal);
            QCOMPARE(FileBytes(path), before);
            return;
        }
        QVERIFY2(opened, qPrintable(error));
        const int rowCount = 200;
        for (int i = 0; i < rowCount; ++i) {
            QVERIFY(log.Append(NthReading(i), OffsetDb));
        }
        QVERIFY(log.Close());
        QCOMPARE(log.RowsWritten(), rowCount);

        const QByteArray file = FileBytes(path);
        const QByteArray kept = before.isEmpty() ? CsvLog::HeaderRow() : before;
        QVERIFY(file.startsWith(kept));
        QCOMPARE(file.count(CsvLog::HeaderRow()), 1);
        for (qint64 boundary = CsvLog::PageBytes; boundary < file.size();
             boundary += CsvLog::PageBytes) {
            QCOMPARE(file.at(boundary - 1), '\n');
        }
        const QList<QByteArray> added =
            DataRows(file.mid(kept.size() - CsvLog::HeaderRow().size()));
        QCOMPARE(added.size(), rowCount);
        const qint64 firstUs = NthReading(0).timeUs;
        for (int i = 0; i < rowCount; ++i) {
            QList<QByteArray> fields = added[i].chopped(2).split(',');
            fields.last() = QByteArray();
            QCOMPARE(fields.join(',') + "\r\n",
                     CsvLog::Row(NthReading(i), OffsetDb, NthReading(i).timeUs - firstUs));
        }
    }
};

QTEST_GUILESS_MAIN(TestLogWrites)
#include "test_log_writes.moc"
