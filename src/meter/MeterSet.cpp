#include "meter/MeterSet.h"

#include "meter/SideBySide.h"

#include <utility>

MeterSet::Meter::Meter(D2xx& library, HeldMessages& messages, Clock& clock,
                       const QString& description, MeterModule module)
    : module(std::move(module)), prompts(messages), link(state, library, lamp, prompts, clock) {
    state.AppName = SharedState::ProgramName();
    state.MeterDescription = description;
}

MeterSet::MeterSet(D2xx& library, Prompts& prompts, Clock& clock, QString meterDescription)
    : library_(library), messages_(prompts), clock_(clock),
      description_(std::move(meterDescription)) {}

MeterSet::Meter* MeterSet::Find(const MeterModule& module) {
    for (const std::unique_ptr<Meter>& meter : meters_) {
        if (meter->module == module) {
            return meter.get();
        }
    }
    return nullptr;
}

const ModuleListing& MeterSet::Discover() {
    ModuleListing listing = ListMeterModules(library_, description_);
    if (listing.status != FT_OK) {
        listing_ = std::move(listing);
        return listing_;
    }
    for (const std::unique_ptr<Meter>& meter : meters_) {
        meter->present = false;
    }
    for (const MeterModule& module : listing.modules) {
        if (Meter* known = Find(module)) {
            known->present = true;
            continue;
        }
        meters_.push_back(
            std::make_unique<Meter>(library_, messages_, clock_, description_, module));
    }
    listing_ = std::move(listing);
    AddressMeters();
    return listing_;
}

void MeterSet::AddressMeters() {
    const bool several = meters_.size() > 1;
    for (const std::unique_ptr<Meter>& meter : meters_) {
        meter->link.SetModule(several ? std::optional(meter->module) : std::nullopt);
        meter->prompts.SetName(several ? meter->module.Name() : QString());
    }
}

void MeterSet::OpenAll() {
    for (const std::unique_ptr<Meter>& meter : meters_) {
        if (meter->present) {
            meter->link.OpenDevice();
        }
    }
}

void MeterSet::CloseAll() {
    for (const std::unique_ptr<Meter>& meter : meters_) {
        if (meter->state.DeviceOpen) {
            meter->state.DeviceOpen = false;
            meter->link.CloseDevice();
        }
    }
}

void MeterSet::Restart() {
    for (const std::unique_ptr<Meter>& meter : meters_) {
        meter->state.StopRequested = false;
    }
}

bool MeterSet::Measuring(const Meter& meter) {
    return meter.state.DeviceOpen && !meter.state.StopRequested;
}

std::vector<std::optional<ReadingOutcome>> MeterSet::TakeReadings() {
    std::vector<MeterLink*> links(meters_.size(), nullptr);
    for (std::size_t index = 0; index < meters_.size(); ++index) {
        if (Measuring(*meters_[index])) {
            links[index] = &meters_[index]->link;
        }
    }
    messages_.Hold();
    std::vector<std::optional<ReadingOutcome>> outcomes = TakeSideBySide(links);
    messages_.Release();
    return outcomes;
}
