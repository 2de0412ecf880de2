#pragma once

#include "logbook/LogWriter.h"
#include "logbook/ReadingDecimator.h"
#include "ports/Prompts.h"

#include <QObject>
#include <QString>

#include <vector>

// The bench's reading log: readings gather here during the loop's pass and go to the log's
// writer (a thread of its own) in batches, once a frame. A failed open or write stops the log and
// says so once, through the prompts, naming the file and the reason. A writer that falls behind
// (a slow disk) drops rows once its queue is full: `rowsDropped` says so once, Dropped counts
// them, and the log's closing line gives their number.
class BenchLog : public QObject {
    Q_OBJECT
public:
    explicit BenchLog(Prompts& prompts, QObject* parent = nullptr);
    // Finishes every log (Finish) and says on standard error what did not reach its file.
    ~BenchLog() override;

    // Starts a new log in `path` (stopping the one running); the file is created on the writer's
    // thread and a failure arrives later, as any write failure does.
    void Start(const QString& path);
    void Stop();
    // One reading, from inside the loop's pass: kept until the next hand-over, unless the
    // decimation leaves it out. The row's level, offset applied, is judged by `limits`.
    void Append(const Reading& reading, double offsetDb, const LimitCheck& limits = {});
    // Marks in the log where the loop paused (a dialog held the meter) at `timeUs`.
    void AppendPause(qint64 timeUs);
    // Which readings become rows: all, every n-th or the mean of each n.
    void SetDecimation(Decimation mode, int n) { decimator_.Set(mode, n); }
    // Sends the readings kept so far to the writer.
    void HandOver();
    // Stops the running log and waits at most `waitMs` for every log still being written to
    // reach its file and close. Empty when all did; otherwise what is missing, file by file.
    QString Finish(int waitMs);

    bool IsOn() const { return writer_ != nullptr; }
    QString Path() const { return path_; }
    // Rows of the running (or last) log: those handed over and those kept.
    qint64 Rows() const { return rows_; }
    // Rows of the running (or last) log dropped because its writer's queue was full.
    qint64 Dropped() const { return dropped_; }

    // Longest wait for the last rows to reach the file when the program closes.
    static constexpr int LastWriteWaitMs = 5000;
    // More kept rows than this go to the writer at once, without waiting for the frame.
    static constexpr std::size_t HandOverRows = 4096;

signals:
    // Started, stopped, failed, or the last log is complete in its file.
    void stateChanged(const QString& statusText);
    // The log in `path` is closed with every row it took in it.
    void finished(const QString& path);
    // The running log's writer has fallen behind and rows are being dropped; once per log.
    void rowsDropped(const QString& message);

private:
    void OnQueueFull(LogWriter* writer);
    void OnFailed(LogWriter* writer, const QString& message);
    void OnClosed(LogWriter* writer);
    // Lets go of a writer whose thread has ended.
    void Release(LogWriter* writer);

    Prompts& prompts_;
    // Every log not yet released, oldest first; children of this object.
    std::vector<LogWriter*> writers_;
    // The running log's writer; null when no log runs.
    LogWriter* writer_ = nullptr;
    // The last log started, until it is released: only its outcome reaches the status.
    LogWriter* latest_ = nullptr;
    std::vector<LoggedReading> kept_;
    ReadingDecimator decimator_;
    QString path_;
    qint64 rows_ = 0;
    qint64 dropped_ = 0;
};
