// Saves killed at random moments: a worker process saves a calibration file, the settings store
// or a CSV log as fast as it can and is killed with SIGKILL a random time after its first save.
// Afterwards the calibration and settings files must be exactly the old or exactly the new
// version, and the log a header followed by whole rows. Set WATTLINE_KILL_SEED to repeat a run.
#include "killsave/KillSaveContents.h"
#include "support/TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <thread>

#include <sys/wait.h>

using namespace KillSave;

Q_DECLARE_METATYPE(KillSave::Kind)

namespace {

constexpr int TotalKills = 1000;
constexpr int AnswerTimeoutMs = 20'000;

unsigned RunSeed() {
    bool ok = false;
    const unsigned fixed = qEnvironmentVariable("WATTLINE_KILL_SEED").toUInt(&ok);
    return ok ? fixed : std::random_device{}();
}

// A folder in memory where there is one: the kernel's page cache and rename behave the same as
// on disk, and saves without a disk sync let the kills land in every phase of a save.
QString ScratchBase() {
    const QString shm = QStringLiteral("/dev/shm");
    return QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
}

// The child that forks one worker per kill, and what it says.
class Workers {
public:
    Workers(Kind kind, const QString& folder, const QProcessEnvironment& environment) {
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(KILLSAVE_CHILD), {KindName(kind), folder});
    }
    ~Workers() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(AnswerTimeoutMs)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    bool Started() { return process_.waitForStarted(AnswerTimeoutMs); }

    // Starts a worker and waits for its first complete save: its process id, or 0 with `why`;
    // `saveUs` is how long that save took, in microseconds.
    pid_t StartWorker(unsigned seed, qint64& saveUs, QString& why) {
        process_.write("go " + QByteArray::number(seed) + '\n');
        pid_t pid = 0;
        bool started = false;
        while (pid == 0 || !started) {
            const QByteArray line = NextLine(why);
            if (line.startsWith("worker ")) {
                pid = line.mid(7).toInt();
            } else if (line.startsWith("started ")) {
                started = true;
                saveUs = line.mid(8).toLongLong();
            } else {
                why = QStringLiteral("the worker said: ") + QString::fromUtf8(line) + why;
                return 0;
            }
        }
        return pid;
    }

    // The worker's wait status once it is gone, or -1 with `why`.
    int Ended(QString& why) {
        const QByteArray line = NextLine(why);
        if (!line.startsWith("ended ")) {
            why = QStringLiteral("the worker said: ") + QString::fromUtf8(line) + why;
            return -1;
        }
        return line.mid(6).toInt();
    }

private:
    QByteArray NextLine(QString& why) {
        const QDeadlineTimer deadline(AnswerTimeoutMs);
        while (!process_.canReadLine()) {
            if (deadline.hasExpired() ||
                !process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
                why = QStringLiteral(" (no answer from the child: %1)").arg(process_.errorString());
                return QByteArray();
            }
        }
        return process_.readLine().trimmed();
    }

    QProcess process_;
};

// The files other than `keep` in `folder`, removed: what a killed save left behind.
int RemoveLeftovers(const QString& folder, const QStringList& keep) {
    int left = 0;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (!keep.contains(info.fileName())) {
            ++left;
            QFile::remove(info.filePath());
        }
    }
    return left;
}

// The log's expected rows; a row in the file may be stretched with spaces in its pad field, its
// last (CsvLog.h).
class ExpectedLog {
public:
    // The number of rows `file` holds when it is exactly the header and whole rows of the
    // stream; -1 when it is anything else.
    qint64 WholeRows(const QByteArray& file) {
        const QByteArray header = CsvLog::HeaderRow();
        if (!file.startsWith(header)) {
            return -1;
        }
        qint64 rows = 0;
        for (qsizetype begin = header.size(); begin < file.size(); ++rows) {
            const qsizetype end = file.indexOf("\r\n", begin);
            if (end < 0 ||
                !SameRow(QByteArrayView(file).sliced(begin, end + 2 - begin), Row(rows))) {
                return -1;
            }
            begin = end + 2;
        }
        return rows;
    }

private:
    const QByteArray& Row(qint64 i) {
        while (static_cast<qint64>(rows_.size()) <= i) {
            rows_.push_back(LogRow(static_cast<qint64>(rows_.size())));
        }
        return rows_.at(static_cast<size_t>(i));
    }
    static bool SameRow(QByteArrayView row, const QByteArray& expected) {
        if (row == expected) {
            return true;
        }
        const qsizetype spaces = row.size() - expected.size();
        const qsizetype at = expected.size() - 2;
        return spaces > 0 && row.first(at) == QByteArrayView(expected).first(at) &&
               row.sliced(at, spaces) == QByteArray(spaces, ' ') &&
               row.sliced(at + spaces) == "\r\n";
    }

    std::vector<QByteArray> rows_;
};

// What a killed worker left, against what it may leave; empty when it is fine.
struct Outcome {
    QString fault;
    // For the two files: 0 old, 1 new. For the log: whole rows.
    qint64 found = 0;
};

} // namespace

class TestKillDuringSave : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        seed_ = RunSeed();
        qInfo("seed %u (set WATTLINE_KILL_SEED=%u to repeat)", seed_, seed_);
        qInfo("scratch folders in %s", qPrintable(ScratchBase()));
    }

    void killedSave_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("kills");
        QTest::newRow("calibration file") << Kind::Calibration << TotalKills - 2 * (TotalKills / 3);
        QTest::newRow("settings store") << Kind::Settings << TotalKills / 3;
        QTest::newRow("csv log") << Kind::Log << TotalKills / 3;
    }
    void killedSave() {
        QFETCH(Kind, kind);
        QFETCH(int, kills);
        QTemporaryDir scratch(ScratchBase() + QStringLiteral("/wattline-kill-XXXXXX"));
        QVERIFY(scratch.isValid());
        const QString work = scratch.filePath(QStringLiteral("work"));
        const QString config = scratch.filePath(QStringLiteral("config"));
        const QString settingsFolder = config + QLatin1Char('/') + AppName;
        QVERIFY(QDir().mkpath(work) && QDir().mkpath(settingsFolder));
        const QString settingsFile = settingsFolder + QLatin1Char('/') + AppName + ".ini";

        // The two versions each file may be in; the worker starts on the new one.
        QList<QByteArray> versions;
        if (kind == Kind::Calibration) {
            for (int version = 0; version < 2; ++version) {
                const QString name = scratch.filePath(QStringLiteral("version%1.cal").arg(version));
                QVERIFY(WriteCalFile(name, Names(version), Rows(version)).ok);
                versions << FileBytes(name);
            }
            QVERIFY(QFile::copy(scratch.filePath(QStringLiteral("version0.cal")),
                                work + QLatin1Char('/') + CalFileName));
        } else if (kind == Kind::Settings) {
            versions << SettingsFile(0) << SettingsFile(1);
            QFile file(settingsFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(versions.at(0)), versions.at(0).size());
        }

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        Workers workers(kind, work, environment);
        QVERIFY2(workers.Started(), "the kill test's child program does not start");

        std::mt19937 random(seed_ + static_cast<unsigned>(kind));
        ExpectedLog expectedLog;
        std::array<int, 2> found{};
        qint64 mostRows = 0;
        int leftovers = 0;
        for (int kill = 1; kill <= kills; ++kill) {
            QString why;
            qint64 saveUs = 0;
            const pid_t pid = workers.StartWorker(static_cast<unsigned>(random()), saveUs, why);
            QVERIFY2(pid > 0, qPrintable(why));
            // Kills spread over about three saves, as long as the first one took; the log's rows
            // take a while to build, so its kills spread over a fixed time.
            const qint64 windowUs =
                kind == Kind::Log ? 10'000 : std::clamp<qint64>(3 * saveUs, 500, 20'000);
            std::uniform_int_distribution<qint64> delay(0, windowUs);
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
            QCOMPARE(::kill(pid, SIGKILL), 0);
            const int status = workers.Ended(why);
            QVERIFY2(status >= 0, qPrintable(why));
            QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
                     qPrintable(QStringLiteral("kill %1: the worker ended by itself, status %2")
                                    .arg(kill)
                                    .arg(status)));

            Outcome outcome;
            if (kind == Kind::Log) {
                const QByteArray log = FileBytes(work + QLatin1Char('/') + LogFileName);
                outcome.found = expectedLog.WholeRows(log);
                if (outcome.found < 0) {
                    outcome.fault = QStringLiteral("the log (%1 bytes) is not a header and whole "
                                                   "rows; it ends with \"%2\"")
                                        .arg(log.size())
                                        .arg(QString::fromUtf8(log.right(60).toPercentEncoding()));
                }
                mostRows = std::max(mostRows, outcome.found);
            } else {
                const QString path = kind == Kind::Calibration
                                         ? work + QLatin1Char('/') + CalFileName
                                         : settingsFile;
                const QByteArray bytes = FileBytes(path);
                outcome.found = versions.indexOf(bytes);
                if (outcome.found < 0) {
                    outcome.fault = QStringLiteral("%1 (%2 bytes) is neither the old (%3 bytes) "
                                                   "nor the new version (%4 bytes)")
                                        .arg(path)
                                        .arg(bytes.size())
                                        .arg(versions.at(0).size())
                                        .arg(versions.at(1).size());
                } else {
                    ++found.at(static_cast<size_t>(outcome.found));
                }
                leftovers += RemoveLeftovers(kind == Kind::Calibration ? work : settingsFolder,
                                             {CalFileName, AppName + ".ini"});
            }
            QVERIFY2(outcome.fault.isEmpty(),
                     qPrintable(QStringLiteral("kill %1 of %2, seed %3: %4")
                                    .arg(kill)
                                    .arg(kills)
                                    .arg(seed_)
                                    .arg(outcome.fault)));
        }
        if (kind == Kind::Log) {
            qInfo("%s: %d kills survived; every log was whole rows (up to %lld rows)",
                  QTest::currentDataTag(), kills, mostRows);
        } else {
            qInfo("%s: %d kills survived (old version found %d times, new %d); %d temporary "
                  "files left behind",
                  QTest::currentDataTag(), kills, found[0], found[1], leftovers);
        }
    }

private:
    unsigned seed_ = 0;
};

QTEST_GUILESS_MAIN(TestKillDuringSave)
#include "test_kill_during_save.moc"
