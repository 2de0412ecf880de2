#pragma once

#include "measure/Acquisition.h"
#include "measure/LevelPresentation.h"
#include "meter/MeterSet.h"
#include "ports/EventPump.h"
#include "remote/RemoteInstrument.h"
#include "remote/RemoteMeasuring.h"
#include "state/SettingsStore.h"

// Another meter of a set as a remote channel (SENS2:, MEAS2?): its own settings (the shared
// store's per-meter view), offsets, measuring loop and instrument, as the first meter has them
// through the window. Its readings are taken by its own loop, started by its requests.
class RemoteMeterChannel {
public:
    RemoteMeterChannel(MeterSet::Meter& meter, SettingsStore& shared, EventPump& pump);
    RemoteMeterChannel(const RemoteMeterChannel&) = delete;
    RemoteMeterChannel& operator=(const RemoteMeterChannel&) = delete;

    // The meter's settings and calibration, as start-up loads the first meter's.
    void Load();

    RemoteInstrument& Instrument() { return instrument_; }
    MeterSet::Meter& Meter() { return meter_; }
    Acquisition& Measuring() { return acquisition_; }
    LevelPresentation& Presentation() { return presentation_; }

private:
    MeterSet::Meter& meter_;
    SettingsStore store_;
    Acquisition acquisition_;
    LevelPresentation presentation_;
    RemoteMeasuring measuring_;
    RemoteInstrument instrument_;
};
