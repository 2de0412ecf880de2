#pragma once

#include "measure/Reading.h"

#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <vector>

enum class TriggerEdge { Rising, Falling };

// What a burst capture waits for and keeps. A rising edge is the first reading at or above the
// level after one below the level less the hysteresis; a falling edge the first at or below the
// level after one above the level plus it. No gap may lie between the two, and readings in the
// band between keep the edge waiting. The hysteresis keeps noise about the level from triggering
// on a slow edge too early; with 0, any step from below the level to it or above is an edge.
struct CaptureSetup {
    static constexpr int MaxReadings = 100'000;

    double levelDbm = -20.0;
    TriggerEdge edge = TriggerEdge::Rising;
    double hysteresisDb = 0.0;
    // The share of the readings before the trigger reading, 0 to 100 %.
    double preTriggerPercent = 10.0;
    // 1 to MaxReadings, the trigger reading among them.
    int readings = 1000;

    // A finite level, a hysteresis of 0 or more, the share and the readings within their bounds.
    bool Valid() const;
    // The readings kept before the trigger reading: the share of them, rounded, and at most all
    // but the trigger reading itself.
    int PreTriggerReadings() const;
};

// One reading of a capture: its time from the trigger reading's (negative before it) and level.
struct CapturePoint {
    qint64 offsetUs = 0;
    double levelDbm = 0.0;
};

// A burst capture from fast mode's stream of readings: armed, it keeps the newest pre-trigger
// readings in a ring; the edge triggers it once the ring is full, so the record always holds the
// readings asked for; it is complete when the readings after the trigger reading are in.
//
// Only measured readings are kept. A reading that measured nothing is a gap: nothing is put in
// its place, the times in the record show it, and no edge is seen across it.
class Capture {
public:
    // Idle until armed; Armed while filling the pre-trigger ring and waiting for the edge.
    enum class State { Idle, Armed, Triggered, Complete };

    // Starts a capture afresh; a setup that is not valid is refused and nothing changes.
    bool Arm(const CaptureSetup& setup);
    // Arms afresh with the setup armed last; false when none has been.
    bool Rearm();
    // Back to Idle; the record goes.
    void Disarm();

    // A level measured at `timeUs` (microseconds since the epoch); one that is not finite is a
    // gap.
    void Add(qint64 timeUs, double levelDbm);
    // A reading that measured nothing.
    void AddGap();
    // A reading from the feed: its level if it measured one, else a gap.
    void Add(const Reading& reading);

    State GetState() const { return state_; }
    const CaptureSetup& Setup() const { return setup_; }
    // The time of the trigger reading, once triggered.
    std::optional<qint64> TriggerTimeUs() const { return triggerUs_; }
    // The setup's readings, oldest first, once complete; empty before.
    const std::vector<CapturePoint>& Points() const;

private:
    // The level is beyond the level on the side the edge starts from.
    bool BeforeEdge(double levelDbm) const;
    bool OnEdge(double levelDbm) const;
    void Trigger(qint64 timeUs, double levelDbm);

    CaptureSetup setup_;
    bool armedOnce_ = false;
    State state_ = State::Idle;
    // Armed: the newest pre-trigger readings, `ringHeld_` of them ending before `ringNext_`.
    // Their offsets hold their own times until the trigger.
    std::vector<CapturePoint> ring_;
    std::size_t ringNext_ = 0;
    std::size_t ringHeld_ = 0;
    // The reading before has been on the side the edge starts from, with no gap since.
    bool primed_ = false;
    std::optional<qint64> triggerUs_;
    // Triggered: the record so far, in their own times; offsets once complete.
    std::vector<CapturePoint> record_;
};
