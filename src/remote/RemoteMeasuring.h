#pragma once

#include "measure/Acquisition.h"
#include "measure/Reading.h"
#include "state/SharedState.h"

#include <QObject>

#include <functional>
#include <optional>
#include <vector>

// Fresh readings for remote clients, always from the one measuring loop. A request waits for the
// next conversions of the running loop; when none runs, it starts the loop from a queued event
// and stops it again once every request has what it asked for. No conversion is ever started
// from inside a pass of the loop.
class RemoteMeasuring : public QObject {
    Q_OBJECT
public:
    RemoteMeasuring(SharedState& state, Acquisition& acquisition, QObject* parent = nullptr);

    // The loop's speed and averaging count, shared with the other front ends.
    MeasuringOptions& Options() { return acquisition_.Options(); }
    // The frequency measured at, shared with the other front ends.
    FrequencyChoice& Frequency() { return acquisition_.Frequency(); }
    // Every reading of the loop, for what follows them all (the envelope).
    ReadingFeed& Feed() { return acquisition_.Feed(); }

    // The conversions' levels averaged as power, in dBm without offset, and their range. No
    // level when a conversion failed, gave no count or had no level on the calibration, or when
    // the loop could not run.
    struct Result {
        std::optional<double> levelDbm;
        int range = 0;
        // Over when any of the conversions was over range, else Under when any was under.
        RangeFlag flag = RangeFlag::None;
        // Any of them was read at a frequency outside the frequency calibration.
        bool outsideCalibration = false;
        // Without a level because this (a calibration dialog) held the meter.
        QString heldBy;
        // The request's last call: its last measurement, or its end without one.
        bool last = true;
        // The request ended before this measurement: a failed reading, the loop stopped or held,
        // ABOR. No level, and nothing was measured.
        bool ended = false;
        // The frequency of the last reading, which its level was corrected for, and that
        // reading's uncertainty (Reading::uncertaintyDb: at the loop's averaging count, which a
        // measurement averages too).
        double frequencyHz = 0.0;
        std::optional<double> uncertaintyDb{};
        // The number of the measurement's first reading among every reading of the loop.
        quint64 firstReading = 0;
    };
    using Done = std::function<void(const Result&)>;

    // Runs `done` once per measurement of `conversions` further readings, `measurements` times
    // back to back: every reading of the loop goes to exactly one measurement. `owner` names the
    // request for Cancel. An Unending request runs on while continuous measuring stays on; it
    // ends (a last call with `ended`) when that is turned off or the loop stops.
    void Request(const void* owner, int conversions, Done done, int measurements = 1);
    static constexpr int Unending = -1;
    // Drops `owner`'s requests without calling them.
    void Cancel(const void* owner);

    // Continuous measuring, as INIT:CONT and ABOR set it. False (nothing changed) when the
    // headless log holds the loop and stopping was asked for.
    bool SetContinuous(bool on);
    // Continuous measuring on, or the loop running on for whatever reason.
    bool Continuous() const { return continuous_ || (running_ && !state_.StopRequested); }
    // Continuous measuring as INIT:CONT ON asked for it, until turned off or the loop stops.
    bool ContinuousAsked() const { return continuous_; }
    // Stops the loop; every open request ends with no level. False while the loop is held.
    bool Abort();

    // The headless log runs the loop itself for its whole length: requests wait for its readings
    // and the loop is neither started nor stopped from here.
    void SetHeld(bool held) { held_ = held; }
    bool Held() const { return held_; }

    bool Running() const { return running_; }
    // The newest reading of the loop, as the window showed it.
    const std::optional<Reading>& LastReading() const { return last_; }

private:
    struct Pending {
        const void* owner = nullptr;
        int wanted = 0;
        int taken = 0;
        quint64 firstReading = 0;
        // Measurements still to come, this one included.
        int remaining = 1;
        bool unending = false;
        double wattsSum = 0.0;
        bool failed = false;
        RangeFlag flag = RangeFlag::None;
        Done done;
        bool outsideCalibration = false;
    };

    void OnReading(const Reading& reading);
    void OnStopped();
    void ScheduleRun();
    void Run();
    void FailAll(const QString& heldBy = {});
    // Ends the Unending requests: continuous measuring is over.
    void EndUnending();

    SharedState& state_;
    Acquisition& acquisition_;
    std::vector<Pending> pending_;
    // The measurements one reading completed, before their callbacks run.
    std::vector<std::pair<Done, Result>> measured_;
    std::optional<Reading> last_;
    // Every reading of the loop so far, the newest's number.
    quint64 readings_ = 0;
    bool running_ = false;
    bool continuous_ = false;
    bool held_ = false;
    bool runScheduled_ = false;
    // The loop on the stack is the one Run started.
    bool ownRun_ = false;
    // Continuous measuring was turned off while requests were open: stop once they are served.
    bool stopWhenServed_ = false;
};
