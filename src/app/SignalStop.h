#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

// Turns SIGINT and SIGTERM into a Qt signal. The handler only writes one byte into a pipe; the
// pipe's reading end wakes the event loop, where stopping is safe.
class SignalStop : public QObject {
    Q_OBJECT
public:
    SignalStop();
    ~SignalStop() override;

    // False when the pipe or the handlers could not be set up.
    bool Installed() const { return notifier_ != nullptr; }

    // Takes a signal that came while the event loop does not run (a wait of the program's own):
    // stopRequested is emitted now.
    void Check();

signals:
    void stopRequested(int signalNumber);

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

// A write past a closed pipe or a file size limit (ulimit -f) then fails with EPIPE or EFBIG,
// which the log reports as any failed write, instead of killing the program with the meter's
// module open.
void IgnoreWriteSignals();
