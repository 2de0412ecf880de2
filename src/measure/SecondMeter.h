#pragma once

#include "calibration/FrequencyChoice.h"
#include "measure/CompanionMeter.h"
#include "measure/LevelPresentation.h"
#include "measure/MeasuringOptions.h"
#include "measure/ReadingFeed.h"
#include "measure/ReadingMaker.h"
#include "meter/MeterSet.h"
#include "state/SettingsStore.h"

// A second meter of a set measured beside the window's (CompanionMeter): its own settings (the
// shared store's per-meter view), calibration, offsets and frequency, its readings published with
// its name.
class SecondMeter : public CompanionMeter {
public:
    // `set` holds `meter`; its settings are kept in `shared` under keys of `settingsId` (empty:
    // the shared store's own keys, the single meter's), its status under its own name's.
    SecondMeter(MeterSet& set, MeterSet::Meter& meter, SettingsStore& shared,
                const QString& settingsId);

    // The meter's settings and calibration, as start-up loads the first meter's.
    void Load(Prompts& prompts);

    MeterLink* Link() override;
    void HoldMessages() override { set_.HoldMessages(); }
    void ReleaseMessages() override { set_.ReleaseMessages(); }
    void Take(qint64 timeUs, const ReadingOutcome& outcome) override;

    QString Id() const { return meter_.module.Name(); }
    MeterSet::Meter& Meter() { return meter_; }
    ReadingFeed& Feed() { return feed_; }
    LevelPresentation& Presentation() { return presentation_; }
    FrequencyChoice& Frequency() { return frequency_; }

private:
    MeterSet& set_;
    MeterSet::Meter& meter_;
    SettingsStore store_;
    MeasuringOptions options_;
    FrequencyChoice frequency_;
    LevelPresentation presentation_;
    ReadingMaker maker_;
    ReadingFeed feed_;
};
