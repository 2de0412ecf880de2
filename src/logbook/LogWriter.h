#pragma once

#include "logbook/CsvLog.h"
#include "logbook/LogAppend.h"
#include "measure/LimitCheck.h"
#include "measure/Reading.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <memory>
#include <thread>
#include <vector>

// A reading for the log with the offset in use when it was taken and its level's verdict against
// the limits.
struct LoggedReading {
    Reading reading;
    double offsetDb = 0.0;
    // Not a reading: the loop paused here (a dialog held the meter).
    bool pause = false;
    LimitVerdict limit = LimitVerdict::None;
    // A log of several meters: the line's figures of this row (CsvLog.h).
    LoggedLine line = {};
};

// One CSV log (CsvLog) written on a thread of its own, for the bench and the headless logger
// alike: neither a slow disk nor a reader that stops reading a pipe ever holds up the measuring
// loop. Rows wait in a bounded queue, a few seconds of the fastest readings; when it is full, rows
// are dropped and counted, and `queueFull` says so once. Closing lets every row taken reach the
// file before the thread ends; an owner that cannot wait that long learns how many did not.
//
// The file is opened on the writer's thread (a FIFO or a network share may keep an open waiting).
// Reports arrive on the owner's thread through its event loop; the counts can be read at any time.
class LogWriter : public QObject {
    Q_OBJECT
public:
    // Five seconds of the fastest readings (about 20,000 a second).
    static constexpr qint64 QueueRows = 100'000;
    // Rows reach the file at least this often.
    static constexpr int FlushIntervalMs = 1000;

    // Starts the writer's thread, which opens `path` ("-": standard output), replacing what is
    // there or appending to it.
    explicit LogWriter(const QString& path, LogOpening opening = LogOpening::Replace,
                       QObject* parent = nullptr);
    // A log of several meters, with `columns`.
    LogWriter(const QString& path, LogOpening opening, LogColumns columns);
    // A thread that has not ended by now is left to end with the process: it holds what it
    // needs, and its reports go nowhere.
    ~LogWriter() override;
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    enum class Opening { Waiting, Open, Failed };
    // Waits until the file is open or could not be opened (Failure says why), at most until
    // `deadline`.
    Opening WaitOpened(QDeadlineTimer deadline);
    // Queues one row; false when it is dropped: the queue is full (counted in Dropped), or the
    // log is closing or has stopped.
    bool Add(const LoggedReading& row);
    // Queues `rows` in order, as many as the queue takes.
    void Add(const std::vector<LoggedReading>& rows);
    // No more rows: those queued go to the file, which is then closed; `closed` or `failed` tells.
    void Close();
    // Waits for the writer's thread to end, at most until `deadline`; true when it has.
    bool Wait(QDeadlineTimer deadline);

    QString Path() const;
    // Rows queued so far, and rows of those whole in the file.
    qint64 Taken() const;
    qint64 Written() const;
    // Rows refused because the queue was full.
    qint64 Dropped() const;
    // Why the log stopped, naming the file; empty while it has not failed.
    QString Failure() const;

signals:
    // The queue was full for the first time: rows are being dropped.
    void queueFull();
    // Opening or a write failed (`message` names the file and the reason); the log has stopped.
    void failed(const QString& message);
    // Every row taken is in the file, which is closed.
    void closed();

private:
    struct Shared;
    static void Run(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};
