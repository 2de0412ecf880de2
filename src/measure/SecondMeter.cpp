#include "measure/SecondMeter.h"

#include "calibration/StartupLoading.h"

SecondMeter::SecondMeter(MeterSet& set, MeterSet::Meter& meter, SettingsStore& shared,
                         const QString& settingsId)
    : set_(set), meter_(meter), store_(shared, settingsId, false, meter.module.Name()),
      options_(store_), frequency_(meter.state, store_), presentation_(store_),
      maker_(meter.state, options_) {
    maker_.SetMeter(Id());
}

void SecondMeter::Load(Prompts& prompts) {
    LoadSettings(meter_.state, store_, meter_.lamp, prompts);
    presentation_.LoadOffsets();
    options_.Load();
    frequency_.LoadFrequency();
    frequency_.LoadCalibration(prompts);
    maker_.Restart();
}

MeterLink* SecondMeter::Link() {
    // A pass run from inside another's (a message box of the window's meter) leaves a cycle in
    // progress alone.
    return MeterSet::Measuring(meter_) && !meter_.link.ReadingInProgress() ? &meter_.link : nullptr;
}

void SecondMeter::Take(qint64 timeUs, const ReadingOutcome& outcome) {
    maker_.FollowAveraging();
    const int rule = meter_.lamp.FullCalibrationState();
    feed_.Publish(outcome.Ok() ? maker_.Measured(timeUs, outcome.count, rule)
                               : maker_.Unmeasured(timeUs, outcome.status, rule));
}
