// The kill test's child. It waits on standard input for "go <seed>"; for each it forks a worker
// that saves one kind of file in the folder given, as fast as it can, until the test kills it.
// The worker says "started <microseconds>" once its first save is complete, with the time that
// save took; this process says "worker <pid>", and "ended <status>" once the worker is gone.
// Forking from here, rather than starting a program per kill, lets a thousand kills run in well
// under a minute, with sanitizers too.
#include "killsave/KillSaveContents.h"

#include "state/SettingKeys.h"
#include "state/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace KillSave;

void Say(const QByteArray& line) {
    const QByteArray text = line + '\n';
    if (write(STDOUT_FILENO, text.constData(), static_cast<size_t>(text.size())) != text.size()) {
        _exit(3);
    }
}

[[noreturn]] void Failed(const QString& what) {
    Say("failed " + what.toUtf8());
    _exit(2);
}

void SayStarted(const QElapsedTimer& firstSave) {
    Say("started " + QByteArray::number(firstSave.nsecsElapsed() / 1000));
}

[[noreturn]] void SaveCalibration() {
    QElapsedTimer firstSave;
    firstSave.start();
    for (int version = 1;; version = 1 - version) {
        const CalWriteResult result = WriteCalFile(CalFileName, Names(version), Rows(version));
        if (!result.ok) {
            Failed(result.description);
        }
        if (firstSave.isValid()) {
            SayStarted(firstSave);
            firstSave.invalidate();
        }
    }
}

[[noreturn]] void SaveSettings() {
    const QString appName = AppName;
    SettingsStore store(appName);
    store.SetFailureHandler([](const QString& path) { Failed(QStringLiteral("saving ") + path); });
    QElapsedTimer firstSave;
    firstSave.start();
    for (int version = 1;; version = 1 - version) {
        store.WriteSetting(SettingKeys::LastOpened, LastOpened(version));
        if (firstSave.isValid()) {
            SayStarted(firstSave);
            firstSave.invalidate();
        }
    }
}

// Batches of 1 to 400 rows, each batch flushed: single rows and flushes of many pages.
[[noreturn]] void SaveLog(unsigned seed) {
    QElapsedTimer firstSave;
    firstSave.start();
    CsvLog log;
    QString error;
    if (!log.Open(LogFileName, error)) {
        Failed(error);
    }
    SayStarted(firstSave);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> batch(1, 400);
    for (qint64 i = 0;;) {
        for (int n = batch(random); n > 0; --n, ++i) {
            log.Append(LogReading(i), LogOffsetDb);
        }
        if (!log.Flush()) {
            Failed(QStringLiteral("flush"));
        }
    }
}

[[noreturn]] void Work(Kind kind, unsigned seed) {
    switch (kind) {
    case Kind::Calibration:
        SaveCalibration();
    case Kind::Settings:
        SaveSettings();
    case Kind::Log:
        SaveLog(seed);
    }
    _exit(4);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: killsave_child calibration|settings|log FOLDER\n");
        return 1;
    }
    Kind kind = Kind::Calibration;
    for (const Kind k : {Kind::Calibration, Kind::Settings, Kind::Log}) {
        if (KindName(k) == QString::fromLocal8Bit(argv[1])) {
            kind = k;
        }
    }
    if (!QDir::setCurrent(QString::fromLocal8Bit(argv[2]))) {
        return 1;
    }
    char line[64];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        unsigned seed = 0;
        if (std::sscanf(line, "go %u", &seed) != 1) {
            return 1;
        }
        const pid_t worker = fork();
        if (worker < 0) {
            return 1;
        }
        if (worker == 0) {
            Work(kind, seed);
        }
        Say("worker " + QByteArray::number(worker));
        int status = 0;
        while (waitpid(worker, &status, 0) < 0) {
            if (errno != EINTR) {
                return 1;
            }
        }
        Say("ended " + QByteArray::number(status));
    }
    return 0;
}
