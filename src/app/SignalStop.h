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

signals:
    void stopRequested(int signalNumber);

private:
    void Drain();

    std::unique_ptr<QSocketNotifier> notifier_;
};
