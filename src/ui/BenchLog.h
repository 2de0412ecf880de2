#pragma once

#include "logbook/ReadingDecimator.h"
#include "ports/Prompts.h"
#include "ui/BenchLogWriter.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <memory>
#include <vector>

// The bench's reading log: readings gather here during the loop's pass and go to the writer's
// thread in batches, once a frame. A failed open or write stops the log and says so once,
// through the prompts, naming the file and the reason.
class BenchLog : public QObject {
    Q_OBJECT
public:
    explicit BenchLog(Prompts& prompts, QObject* parent = nullptr);
    ~BenchLog() override;

    // Starts a new log in `path` (stopping the one running); the file is created on the writer's
    // thread and a failure arrives later, as any write failure does.
    void Start(const QString& path);
    void Stop();
    // One reading, from inside the loop's pass: kept until the next hand-over, unless the
    // decimation leaves it out.
    void Append(const Reading& reading, double offsetDb);
    // Which readings become rows: all, every n-th or the mean of each n.
    void SetDecimation(Decimation mode, int n) { decimator_.Set(mode, n); }
    // Sends the readings kept so far to the writer.
    void HandOver();

    bool IsOn() const { return on_; }
    QString Path() const { return path_; }
    // Rows of the running (or last) log: those handed over and those kept.
    qint64 Rows() const { return rows_; }

    // Longest wait for the last rows to reach the file when the program closes.
    static constexpr int LastWriteWaitMs = 5000;

signals:
    // Started, stopped, failed, or the last log is complete in its file.
    void stateChanged(const QString& statusText);
    // The log in `path` is closed with every row in it.
    void finished(const QString& path);

private:
    // The kept rows and the close, to the writer.
    void SendClose();
    void OnFailed(int session, const QString& message);
    void OnClosed(int session, const QString& path);

    Prompts& prompts_;
    std::unique_ptr<QThread> thread_;
    BenchLogWriter* writer_ = nullptr;
    std::vector<LoggedReading> kept_;
    ReadingDecimator decimator_;
    bool on_ = false;
    int session_ = 0;
    QString path_;
    qint64 rows_ = 0;
};
