// The channels of several meters and the line between two of them (RemoteInstrument.h).
#include "remote/RemoteInstrument.h"

#include "remote/ScpiArguments.h"
#include "remote/ScpiDataFormat.h"

#include <algorithm>
#include <cmath>

namespace {

// A coupler's port lies below the line by at most what any coupler is built with.
constexpr ScpiLimits CouplingLimits{0.0, 100.0, 0.0};

// SCPI's infinity: a figure that has no finite value.
const QByteArray Infinity = "9.9E+37";

} // namespace

void RemoteInstrument::AddChannel(RemoteInstrument& channel) {
    channels_.push_back(&channel);
    connect(&channel, &RemoteInstrument::idle, this, [this] {
        if (!Busy()) {
            emit idle();
        }
    });
}

void RemoteInstrument::DetachChannels() {
    for (const auto& [key, target] : channelTargets_) {
        channels_.at(key.second)->Cancel(*target);
    }
    channelTargets_.clear();
    for (RemoteInstrument* channel : channels_) {
        disconnect(channel, nullptr, this, nullptr);
    }
    channels_.clear();
}

bool RemoteInstrument::Busy() const {
    return executing_ > 0 || std::any_of(channels_.begin(), channels_.end(),
                                         [](const RemoteInstrument* c) { return c->Busy(); });
}

void RemoteInstrument::Cancel(ScpiReplyTarget& target) {
    parts_.measuring.Cancel(&target);
    for (std::size_t index = 0; index < channels_.size(); ++index) {
        const auto found = channelTargets_.find({&target, index});
        if (found != channelTargets_.end()) {
            channels_[index]->Cancel(*found->second);
            channelTargets_.erase(found);
        }
    }
}

ClientMeasurement* RemoteInstrument::StillMeasuring(ScpiReplyTarget& target) {
    if (target.Client().measurement.CurrentPhase() == ClientMeasurement::Phase::Measuring) {
        return &target.Client().measurement;
    }
    for (std::size_t index = 0; index < channels_.size(); ++index) {
        const auto found = channelTargets_.find({&target, index});
        if (found != channelTargets_.end()) {
            ClientMeasurement& measurement = found->second->Client().measurement;
            if (measurement.CurrentPhase() == ClientMeasurement::Phase::Measuring) {
                return &measurement;
            }
        }
    }
    return nullptr;
}

void RemoteInstrument::AfterAllMeasured(ScpiReplyTarget& target, std::function<void()> then) {
    ClientMeasurement* running = StillMeasuring(target);
    if (running == nullptr) {
        then();
        return;
    }
    // After whatever already waits for that measurement; then the others are looked at again.
    running->whenEnded = [this, &target, then = std::move(then),
                          before = std::move(running->whenEnded)]() mutable {
        if (before) {
            before();
        }
        AfterAllMeasured(target, std::move(then));
    };
}

RemoteInstrument::Outcome RemoteInstrument::WhenAllMeasured(ScpiReplyTarget& target,
                                                            std::optional<QByteArray> answer) {
    if (StillMeasuring(target) == nullptr) {
        return {answer};
    }
    AfterAllMeasured(target, [&target, answer] { target.Finish(answer); });
    return {std::nullopt, true};
}

ScpiChannelTarget& RemoteInstrument::TargetOn(std::size_t index, ScpiReplyTarget& target) {
    std::unique_ptr<ScpiChannelTarget>& own = channelTargets_[{&target, index}];
    if (!own) {
        own = std::make_unique<ScpiChannelTarget>(target);
    }
    return *own;
}

RemoteInstrument::Outcome RemoteInstrument::RunOnChannel(const ScpiCommand& sent,
                                                         ScpiReplyTarget& target) {
    const auto index = static_cast<std::size_t>(sent.suffix - 2);
    if (sent.suffix < 2 || index >= channels_.size()) {
        target.Errors().Push({ScpiCode::HardwareMissing, QByteArray("no meter on channel ") +
                                                             QByteArray::number(sent.suffix)});
        return {};
    }
    ScpiCommand own = sent;
    own.suffix = 1;
    return channels_[index]->Execute(own, TargetOn(index, target));
}

std::optional<double> RemoteInstrument::MeasuredDbm(ScpiReplyTarget& target) const {
    const ClientMeasurement& measurement = target.Client().measurement;
    if (!measurement.HasLevels() || measurement.Entries().empty()) {
        return std::nullopt;
    }
    const ClientMeasurement::Entry& newest = measurement.Entries().back();
    if (std::isnan(newest.levelDbm)) {
        return std::nullopt;
    }
    return parts_.presentation.WithOffset(newest.levelDbm, newest.range,
                                          static_cast<double>(newest.frequencyHz));
}

std::optional<RemoteInstrument::Outcome>
RemoteInstrument::RunMath(MeterCommand command, const ScpiCommand& sent, ScpiReplyTarget& target) {
    ScpiErrorQueue& errors = target.Errors();
    double* port = sent.suffix == 1   ? &coupler_.forwardCouplingDb
                   : sent.suffix == 2 ? &coupler_.reflectedCouplingDb
                                      : nullptr;
    switch (command) {
    case MeterCommand::SetCoupling:
    case MeterCommand::Coupling:
        if (port == nullptr) {
            errors.Push({ScpiCode::HeaderSuffixOutOfRange, "the ports are 1 (forward) and 2 "
                                                           "(reflected)"});
            return Outcome{};
        }
        if (command == MeterCommand::Coupling) {
            return Outcome{AsciiNumber(*port)};
        }
        if (const auto db = NumberArgument(sent.parameters.value(0), ScpiUnit::Decibel,
                                           CouplingLimits, errors)) {
            *port = *db;
        }
        return Outcome{};
    case MeterCommand::MathRatio:
    case MeterCommand::MathForward:
    case MeterCommand::MathReflected:
    case MeterCommand::MathReturnLoss:
    case MeterCommand::MathReflection:
    case MeterCommand::MathSwr:
    case MeterCommand::MathMismatchLoss:
    case MeterCommand::MathNet:
        break;
    default:
        return std::nullopt;
    }
    if (channels_.empty()) {
        errors.Push({ScpiCode::HardwareMissing, "the line needs a second meter, on channel 2"});
        return Outcome{NotANumber};
    }
    const std::optional<double> forward = MeasuredDbm(target);
    const std::optional<double> reflected = channels_[0]->MeasuredDbm(TargetOn(0, target));
    if (!forward || !reflected) {
        errors.Push({ScpiCode::DataStale, !forward ? "no measured level on channel 1"
                                                   : "no measured level on channel 2"});
        return Outcome{NotANumber};
    }
    const LineReadout line = ReadLine(forward, reflected, coupler_);
    const auto answer = [](std::optional<double> value) {
        return value && std::isinf(*value) ? Infinity : AsciiNumber(value.value_or(std::nan("")));
    };
    switch (command) {
    case MeterCommand::MathRatio:
        return Outcome{answer(RatioDb(reflected, forward))};
    case MeterCommand::MathForward:
        return Outcome{answer(line.forwardDbm)};
    case MeterCommand::MathReflected:
        return Outcome{answer(line.reflectedDbm)};
    case MeterCommand::MathReturnLoss:
        return Outcome{answer(line.returnLossDb)};
    case MeterCommand::MathReflection:
        return Outcome{answer(line.reflection)};
    case MeterCommand::MathSwr:
        return Outcome{answer(line.swr)};
    case MeterCommand::MathMismatchLoss:
        return Outcome{answer(line.mismatchLossDb)};
    default:
        return Outcome{answer(line.netWatts)};
    }
}
