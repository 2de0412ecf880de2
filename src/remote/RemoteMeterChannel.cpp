#include "remote/RemoteMeterChannel.h"

#include "calibration/StartupLoading.h"

RemoteMeterChannel::RemoteMeterChannel(MeterSet::Meter& meter, SettingsStore& shared,
                                       EventPump& pump)
    : meter_(meter), store_(shared, meter.module.Name(), false),
      acquisition_(meter.state, meter.link, meter.lamp, store_, pump), presentation_(store_),
      measuring_(meter.state, acquisition_),
      instrument_({meter.state, store_, meter.lamp, meter.prompts, presentation_, measuring_,
                   meter.link}) {}

void RemoteMeterChannel::Load() {
    LoadSettings(meter_.state, store_, meter_.lamp, meter_.prompts);
    presentation_.LoadOffsets();
    acquisition_.Options().Load();
    acquisition_.Frequency().LoadFrequency();
    acquisition_.Frequency().LoadCalibration(meter_.prompts);
}
