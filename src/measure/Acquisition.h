#pragma once

#include "measure/MeasuringOptions.h"
#include "measure/PowerAverage.h"
#include "measure/ReadingFeed.h"
#include "meter/BatchPlan.h"
#include "meter/MeterLink.h"
#include "ports/EventPump.h"
#include "ports/MainView.h"
#include "state/SettingsStore.h"
#include "state/SharedState.h"

#include <array>

using History = std::array<float, 9>;

// The mean of the nine counts, rounded to a whole count (+4.5, fraction dropped).
float HistoryMean(const History& history);

// The measuring loop behind Start, with Stop and the once-a-second rate tick. The loop runs
// inside the Start handler and lets pending events run once per pass, so every other handler
// (a second Start included) may run nested in it; StopRequested ends them all. A pass is one
// reading, or in fast mode one batch of readings; the options take effect at the next pass.
class Acquisition {
public:
    Acquisition(SharedState& state, MeterLink& link, MainView& view, SettingsStore& store,
                EventPump& pump);

    void Start();
    void Stop();
    // Closing has begun: Start no longer begins a run.
    void BeginClosing() { closing_ = true; }
    void TimerTick();
    // One pass of the loop: a reading, the history and its mean, the displays, pending events.
    void Pass();
    // One pass in fast mode: a batch of readings, each to the feed, their mean count into the
    // history and the displays, pending events.
    void FastPass();

    MeasuringOptions& Options() { return options_; }

    // Slot 0 the newest count, slot 8 the oldest; never cleared.
    const History& ReadingHistory() const { return history_; }
    // Every pass's reading, for whoever listens.
    ReadingFeed& Feed() { return feed_; }
    // Readings since the last rate tick.
    int ReadingCount() const { return readingCount_; }
    // Fast cycles whose converter was not ready in time, since the run started.
    qint64 Misses() const { return misses_; }

private:
    // The newest count into the history; shows the history's mean and gives its level.
    std::optional<float> ShowCount(uint16_t count);
    void PublishReadings(const BatchOutcome& batch);

    SharedState& m_;
    MeterLink& link_;
    MainView& view_;
    SettingsStore& store_;
    EventPump& pump_;
    ReadingFeed feed_;
    History history_{};
    MeasuringOptions options_;
    PowerAverage average_;
    BatchPlan plan_;
    std::chrono::microseconds plannedFor_{};
    std::array<uint16_t, BatchPlan::MaxCycles> batchCounts_{};
    qint64 lastPassUs_ = 0;
    uint16_t newestCount_ = 0;
    int readingCount_ = 0;
    qint64 misses_ = 0;
    bool closing_ = false;
};
