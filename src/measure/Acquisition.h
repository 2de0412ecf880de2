#pragma once

#include "measure/ReadingFeed.h"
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
// inside the Start handler and lets pending events run once per reading, so every other handler
// (a second Start included) may run nested in it; StopRequested ends them all.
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

    // Slot 0 the newest count, slot 8 the oldest; never cleared.
    const History& ReadingHistory() const { return history_; }
    // Every pass's reading, for whoever listens.
    ReadingFeed& Feed() { return feed_; }
    // Readings since the last rate tick.
    int ReadingCount() const { return readingCount_; }

private:
    SharedState& m_;
    MeterLink& link_;
    MainView& view_;
    SettingsStore& store_;
    EventPump& pump_;
    ReadingFeed feed_;
    History history_{};
    uint16_t newestCount_ = 0;
    int readingCount_ = 0;
    bool closing_ = false;
};
