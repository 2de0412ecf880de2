#pragma once

#include "measure/Reading.h"

#include <QObject>

// Hands every reading of the measuring loop to whoever listens (bench window, log, remote
// server), so none of them reaches into the loop. Listeners run inside the loop's pass: they must
// be quick and never wait.
class ReadingFeed : public QObject {
    Q_OBJECT
public:
    void Publish(const Reading& reading) { emit readingTaken(reading); }
    void PublishStopped() { emit measuringStopped(); }
    void PublishPaused(qint64 timeUs, const QString& why) { emit measuringPaused(timeUs, why); }
    void PublishTally(int readingsPerSecond, qint64 misses) {
        emit tallied(readingsPerSecond, misses);
    }

signals:
    void readingTaken(const Reading& reading);
    // The loop has ended (Stop, a failure, closing).
    void measuringStopped();
    // From `timeUs` the loop takes no readings for a while, and why: a dialog holds the meter.
    // Readings follow when it lets go, or measuringStopped when the loop ends.
    void measuringPaused(qint64 timeUs, const QString& why);
    // Once a second while measuring: readings in the last second, and fast cycles missed since
    // the run started.
    void tallied(int readingsPerSecond, qint64 misses);
};
