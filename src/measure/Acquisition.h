#pragma once

#include "calibration/FrequencyChoice.h"
#include "measure/CompanionMeter.h"
#include "measure/CountHistory.h"
#include "measure/MeasuringOptions.h"
#include "measure/ReadingFeed.h"
#include "measure/ReadingMaker.h"
#include "meter/BatchPlan.h"
#include "meter/MeterLink.h"
#include "ports/EventPump.h"
#include "ports/MainView.h"
#include "state/SettingsStore.h"
#include "state/SharedState.h"

#include <QTimer>

#include <array>
#include <vector>

// The measuring loop behind Start, with Stop and the once-a-second rate tick. The loop runs
// inside the Start handler and lets pending events run once per pass, so every other handler
// (a second Start included) may run nested in it; StopRequested ends them all. A pass is one
// reading, or in fast mode one batch of readings; the options take effect at the next pass.
//
// A modal dialog opened from one of those handlers holds the loop in its pending events until it
// closes. Measuring goes on meanwhile from the dialog's own event loop: when the events have not
// come back for StandInAfterMs, passes run from a timer there, until they do. A dialog that takes
// readings itself holds the meter (SharedState::MeterHeldBy): then nothing runs, and the pause
// is told to the feed.
class Acquisition {
public:
    Acquisition(SharedState& state, MeterLink& link, MainView& view, SettingsStore& store,
                EventPump& pump);

    void Start();
    void Stop();
    // Closing has begun: Start no longer begins a run.
    void BeginClosing() { closing_ = true; }
    void TimerTick();
    // One pass of the loop: a reading to the feed, its count into the history, the history's
    // mean on the main window, pending events.
    void Pass();
    // One pass in fast mode: a batch of readings, each to the feed, their mean count into the
    // history and the main window, pending events.
    void FastPass();

    // The loop's link is being given another module (the window's choice of meter), perhaps
    // inside a run: what is in flight is read away, the levels after come from the new meter's
    // counts only, and listeners are told of the break, with `why`, as of a pause.
    void StartOver(const QString& why);

    // Other meters measured in step at normal speed (the bench's line and traces); none by
    // default. Fast passes leave them alone.
    void SetCompanions(std::vector<CompanionMeter*> companions) {
        companions_ = std::move(companions);
    }

    MeasuringOptions& Options() { return options_; }
    // The frequency measured at and the frequency calibration the readings are corrected by.
    FrequencyChoice& Frequency() { return frequency_; }

    static constexpr int StandInAfterMs = 20;

    // The counts read in this run, newest first: the main window's level smooths over them.
    const CountHistory& ReadingHistory() const { return history_; }
    // Every pass's reading, for whoever listens.
    ReadingFeed& Feed() { return feed_; }
    // Readings since the last rate tick.
    int ReadingCount() const { return readingCount_; }
    // Fast cycles whose converter was not ready in time, since the run started.
    qint64 Misses() const { return misses_; }

private:
    // A reading that gave no count, by the rule in use.
    Reading Unmeasured(qint64 timeUs, ReadingStatus status) const;
    // The newest count into the history; the main window shows the history's mean, flagged.
    void ShowCount(uint16_t count);
    // What the main window shows is no longer current (a failure, the end of the run).
    void MarkLevelOld();
    void PublishReadings(const BatchOutcome& batch, qint64 startUs, qint64 endUs);
    // A pass's readings, without the pending events.
    void TakeOne();
    void TakeBatch();
    // The pending events of a pass; the stand-in timer watches that they come back.
    void RunEvents();
    // A pass in place of a loop held by a modal dialog.
    void StandIn();

    SharedState& m_;
    MeterLink& link_;
    MainView& view_;
    SettingsStore& store_;
    EventPump& pump_;
    ReadingFeed feed_;
    CountHistory history_;
    MeasuringOptions options_;
    FrequencyChoice frequency_;
    ReadingMaker maker_;
    std::vector<CompanionMeter*> companions_;
    // The links of a pass run side by side: the loop's first, then each companion's or null.
    std::vector<MeterLink*> passLinks_;
    BatchPlan plan_;
    std::chrono::microseconds plannedFor_{};
    std::array<uint16_t, BatchPlan::MaxCycles> batchCounts_{};
    // When the last batch's answer had been read.
    qint64 lastBatchEndUs_ = 0;
    int readingCount_ = 0;
    qint64 misses_ = 0;
    bool closing_ = false;
    QTimer standIn_;
    int eventDepth_ = 0;
    // Passes that reached their pending events, and the count the watch saw last.
    quint64 eventPasses_ = 0;
    quint64 passesSeen_ = 0;
    // The pause of a held meter has been told.
    bool pauseTold_ = false;
};
