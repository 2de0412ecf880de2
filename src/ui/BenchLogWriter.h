#pragma once

#include "logbook/CsvLog.h"
#include "measure/Reading.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

// A reading for the log with the offset in use when it was taken.
struct LoggedReading {
    Reading reading;
    double offsetDb = 0.0;
};

// The CSV log on its own thread, so the measuring loop never waits on the disk: every call
// arrives queued from the bench and runs on the writer's thread. `session` tells one log from the
// next, so a late report of a log already stopped is not taken for the running one.
class BenchLogWriter : public QObject {
    Q_OBJECT
public:
    void Open(int session, const QString& path);
    void Write(int session, const std::vector<LoggedReading>& rows);
    void Close(int session);

signals:
    // Opening or a write failed; `message` names the file and the reason. The log is closed.
    void failed(int session, const QString& message);
    // Every row handed over is in the file, which is closed.
    void closed(int session, const QString& path);

private:
    // Made on the writer's thread, so its flush timer runs there.
    std::unique_ptr<CsvLog> log_;
    int session_ = 0;
};
