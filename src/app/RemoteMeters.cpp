#include "app/RemoteMeters.h"

#include "app/MeterCommandLine.h"
#include "app/SimulatorFrequency.h"

RemoteMeters::RemoteMeters(D2xx& library, Prompts& prompts, Clock& clock, SettingsStore& store,
                           EventPump& pump)
    : set_(library, prompts, clock), store_(store), pump_(pump) {}

RemoteMeters::~RemoteMeters() {
    set_.CloseAll();
}

QStringList RemoteMeters::Attach(RemoteInstrument& instrument, SimulatedD2xx* simulator,
                                 const RunOptions& options) {
    QStringList failures;
    set_.Discover();
    for (std::size_t index = 1; index < set_.Count(); ++index) {
        MeterSet::Meter& meter = set_.At(index);
        auto channel = std::make_unique<RemoteMeterChannel>(meter, store_, pump_);
        if (simulator != nullptr) {
            AttachSimulator(channel->Measuring().Frequency(), *simulator,
                            SimulatedInput::FollowsFrequency, index);
            if (const std::optional<double> level = SimulatedLevelOf(options, index)) {
                simulator->Rf(index).SetLevelDbm(*level);
            }
        }
        channel->Load();
        meter.link.OpenDevice();
        if (!meter.state.DeviceOpen) {
            failures << QStringLiteral("channel %1, meter %2: %3")
                            .arg(index + 1)
                            .arg(meter.module.Name(), meter.lamp.Text());
        }
        // A meter that did not open stays a channel: its commands say what is wrong.
        instrument.AddChannel(channel->Instrument());
        channels_.push_back(std::move(channel));
    }
    return failures;
}
