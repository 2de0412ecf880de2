#pragma once

#include "measure/Capture.h"
#include "measure/Envelope.h"
#include "measure/LevelPresentation.h"
#include "measure/ReadingFeed.h"

#include <QObject>
#include <QString>

// The envelope's figures and a burst capture on the measuring loop's readings, each level with
// its offset and losses applied as it is shown and logged. Per reading it only adds; whoever
// shows the figures reads them when it draws. A stop or a pause of the loop is a gap: no edge is
// seen across it. The window ends at the newest reading: once the loop stops, its figures stay
// those of the last readings, and a listener greys them or says so.
//
// The figures sample the envelope at the reading rate: fast mode's is what they are meant for;
// at normal speed they tell about the level's spread between far-apart readings only.
class EnvelopeWatch : public QObject {
    Q_OBJECT
public:
    EnvelopeWatch(ReadingFeed& feed, const LevelPresentation& presentation,
                  QObject* parent = nullptr);

    const Envelope& Figures() const { return envelope_; }
    // A new window starts afresh.
    void SetWindow(EnvelopeWindow window);
    void ResetFigures() { envelope_.Reset(); }

    const Capture& Burst() const { return capture_; }
    // As Capture's; each tells captureChanged.
    bool Arm(const CaptureSetup& setup);
    bool Rearm();
    void Disarm();

    // Readings seen, so that a drawer can tell whether anything came since it drew.
    quint64 Seen() const { return seen_; }

signals:
    // The capture's state changed: armed, triggered, complete or idle. From inside the loop's
    // pass for a reading.
    void captureChanged(Capture::State state);

private:
    void OnReading(const Reading& reading);
    void OnGap();

    const LevelPresentation& presentation_;
    Envelope envelope_;
    Capture capture_;
    quint64 seen_ = 0;
};

// "Idle", "Armed", "Triggered", "Complete".
QString CaptureStateName(Capture::State state);
