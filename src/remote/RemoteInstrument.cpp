#include "remote/RemoteInstrument.h"

#include "calibration/RangePress.h"
#include "measure/Power.h"
#include "remote/ScpiParameters.h"

#include <cmath>

const QByteArray RemoteInstrument::NotANumber = "9.91E+37";

namespace {

const QByteArray Identity = "Wattline,RF power meter DLP2232M,0," WATTLINE_VERSION;
// The SCPI standard's edition these commands follow.
const QByteArray ScpiEdition = "1999.0";

QByteArray Number(double value) {
    return QByteArray::number(value, 'E', 5);
}

QByteArray Flag(bool on) {
    return on ? "1" : "0";
}

// A whole number from `lowest` to `highest`; anything else queues its error.
std::optional<int> IntegerParameter(const QByteArray& text, int lowest, int highest,
                                    ScpiErrorQueue& errors) {
    const std::optional<double> value = NumericParameter(text);
    if (!value) {
        errors.Push({ScpiCode::DataTypeError, text});
        return std::nullopt;
    }
    const double rounded = std::round(*value);
    if (rounded < lowest || rounded > highest) {
        errors.Push({ScpiCode::DataOutOfRange, text});
        return std::nullopt;
    }
    return static_cast<int>(rounded);
}

std::optional<bool> OnOff(const QByteArray& text, ScpiErrorQueue& errors) {
    const std::optional<bool> on = BooleanParameter(text);
    if (!on) {
        errors.Push({ScpiCode::IllegalParameterValue, text});
    }
    return on;
}

const QByteArray LoopHeld = "the headless log holds the measuring loop";

} // namespace

RemoteInstrument::RemoteInstrument(const InstrumentParts& parts, QObject* parent)
    : QObject(parent), parts_(parts), parser_(MeterCommandForms()) {}

RemoteInstrument::Outcome RemoteInstrument::Execute(const ScpiCommand& command,
                                                    ScpiReplyTarget& target) {
    ++executing_;
    // What a client changes lasts for this run, unless it asks for SYST:SAVE.
    const SettingsStore::RunOnlyScope runOnly(parts_.store);
    const Outcome outcome = Run(static_cast<MeterCommand>(command.id), command, target);
    if (--executing_ == 0) {
        emit idle();
    }
    return outcome;
}

RemoteInstrument::Outcome RemoteInstrument::Run(MeterCommand command, const ScpiCommand& sent,
                                                ScpiReplyTarget& target) {
    SharedState& state = parts_.state;
    LevelPresentation& presentation = parts_.presentation;
    ScpiErrorQueue& errors = target.Errors();
    const QByteArray parameter = sent.parameters.value(0);
    switch (command) {
    case MeterCommand::Identify:
        return {Identity};
    case MeterCommand::Reset:
        Reset();
        return {};
    case MeterCommand::ClearStatus:
        errors.Clear();
        target.Questionable().ClearEvent();
        return {};
    case MeterCommand::OperationComplete:
        // Commands of one client run in order: whatever came before has ended.
        return {"1"};
    case MeterCommand::Wait:
        return {};
    case MeterCommand::NextError:
        return {errors.Next().Formatted()};
    case MeterCommand::Authenticate:
        // The client's session holds the token and answers this itself.
        return {};
    case MeterCommand::ScpiVersion:
        return {ScpiEdition};
    case MeterCommand::Measure:
    case MeterCommand::Read:
        return Measure(parts_.measuring.Options().AverageCount(), true, target);
    case MeterCommand::Initiate:
        return Measure(parts_.measuring.Options().AverageCount(), false, target);
    case MeterCommand::Fetch:
        return {LevelReply(Fetched(), target)};
    case MeterCommand::SetContinuous:
        if (const auto on = OnOff(parameter, errors)) {
            if (!parts_.measuring.SetContinuous(*on)) {
                errors.Push({ScpiCode::SettingsConflict, LoopHeld});
            }
        }
        return {};
    case MeterCommand::Continuous:
        return {Flag(parts_.measuring.Continuous())};
    case MeterCommand::Abort:
        if (!parts_.measuring.Abort()) {
            errors.Push({ScpiCode::SettingsConflict, LoopHeld});
        }
        return {};
    case MeterCommand::SetUnit:
        if (const auto unit = ChoiceParameter(parameter, {"DBM", "W"})) {
            presentation.SetUnit(*unit == 0 ? PowerUnit::Dbm : PowerUnit::Watts);
        } else {
            errors.Push({ScpiCode::IllegalParameterValue, parameter});
        }
        return {};
    case MeterCommand::Unit:
        return {presentation.Unit() == PowerUnit::Dbm ? "DBM" : "W"};
    case MeterCommand::SetOffset:
        if (const auto offset = NumericParameter(parameter)) {
            if (!presentation.SetOffsetDb(state.SelectedRange, *offset)) {
                errors.Push({ScpiCode::DataOutOfRange, parameter});
            }
        } else {
            errors.Push({ScpiCode::DataTypeError, parameter});
        }
        return {};
    case MeterCommand::Offset:
        return {Number(presentation.OffsetDb(state.SelectedRange))};
    case MeterCommand::SetRelative:
        if (const auto on = OnOff(parameter, errors)) {
            if (!*on) {
                presentation.SetReferenceDbm(std::nullopt);
            } else if (!presentation.ReferenceDbm()) {
                if (const auto shown = ShownLevelDbm()) {
                    presentation.SetReferenceDbm(*shown);
                } else {
                    errors.Push({ScpiCode::DataStale, "no level to refer to"});
                }
            }
        }
        return {};
    case MeterCommand::Relative:
        return {Flag(presentation.ReferenceDbm().has_value())};
    case MeterCommand::RelativeAuto:
        if (!ChoiceParameter(parameter, {"ONCE"})) {
            errors.Push({ScpiCode::IllegalParameterValue, parameter});
        } else if (const auto shown = ShownLevelDbm()) {
            presentation.SetReferenceDbm(*shown);
        } else {
            errors.Push({ScpiCode::DataStale, "no level to refer to"});
        }
        return {};
    case MeterCommand::SetRange:
        if (const auto range = IntegerParameter(parameter, 1, SharedState::RangeCount, errors)) {
            // As a press of the range button: its quick pair, its column of the file, the
            // button lit.
            PressRange(*range, state, parts_.store, parts_.view, parts_.prompts);
        }
        return {};
    case MeterCommand::Range:
        return {QByteArray::number(state.SelectedRange)};
    case MeterCommand::SetAverageCount:
        if (const auto count =
                IntegerParameter(parameter, 1, MeasuringOptions::MaxAverageCount, errors)) {
            parts_.measuring.Options().SetAverageCount(*count);
        }
        return {};
    case MeterCommand::AverageCount:
        return {QByteArray::number(parts_.measuring.Options().AverageCount())};
    case MeterCommand::SetSpeed:
        // Takes effect at the loop's next pass: never in the middle of a batch.
        if (const auto speed = ChoiceParameter(parameter, {"NORM", "NORMAL", "FAST"})) {
            parts_.measuring.Options().SetSpeed(*speed == 2 ? MeasuringSpeed::Fast
                                                            : MeasuringSpeed::Normal);
        } else {
            errors.Push({ScpiCode::IllegalParameterValue, parameter});
        }
        return {};
    case MeterCommand::Speed:
        return {parts_.measuring.Options().Speed() == MeasuringSpeed::Fast ? "FAST" : "NORM"};
    case MeterCommand::SetCalibrationMode:
        if (const auto mode = ChoiceParameter(parameter, {"QUICK", "TABLE"})) {
            parts_.view.SetFullCalibrationState(*mode);
        } else {
            errors.Push({ScpiCode::IllegalParameterValue, parameter});
        }
        return {};
    case MeterCommand::CalibrationMode:
        return {parts_.view.FullCalibrationState() == 1 ? "TABLE" : "QUICK"};
    case MeterCommand::SetFrequency:
        // Takes effect at the loop's next reading, as the window's box does.
        if (const auto hz = FrequencyParameter(parameter)) {
            if (!parts_.measuring.Frequency().SetFrequencyHz(*hz)) {
                errors.Push({ScpiCode::DataOutOfRange, parameter});
            }
        } else {
            errors.Push({ScpiCode::DataTypeError, parameter});
        }
        return {};
    case MeterCommand::Frequency:
        return {QByteArray::number(parts_.measuring.Frequency().FrequencyHz(), 'E', 9)};
    case MeterCommand::Uncertainty: {
        const RemoteMeasuring::Result fetched = Fetched();
        if (!fetched.levelDbm || !fetched.uncertaintyDb) {
            target.Errors().Push({ScpiCode::DataStale, "no uncertainty for the last reading"});
            return {NotANumber};
        }
        return {Number(*fetched.uncertaintyDb)};
    }
    case MeterCommand::Losses:
        return {Number(presentation.LossDb(parts_.measuring.Frequency().FrequencyHz()))};
    case MeterCommand::SetSourceReturnLoss:
    case MeterCommand::SetSensorReturnLoss:
        SetReturnLoss(command == MeterCommand::SetSourceReturnLoss, parameter, errors);
        return {};
    case MeterCommand::SourceReturnLoss:
        return {Number(parts_.measuring.Options().SourceReturnLossDb().value_or(0.0))};
    case MeterCommand::SensorReturnLoss:
        return {Number(parts_.measuring.Options().SensorReturnLossDb().value_or(0.0))};
    case MeterCommand::QuestionableCondition:
        return {QByteArray::number(target.Questionable().Condition())};
    case MeterCommand::QuestionableEvent:
        return {QByteArray::number(target.Questionable().TakeEvent())};
    case MeterCommand::SaveSettings:
        parts_.store.SaveRunOnly();
        return {};
    }
    errors.Push({ScpiCode::CommandError, {}});
    return {};
}

RemoteInstrument::Outcome RemoteInstrument::Measure(int conversions, bool answer,
                                                    ScpiReplyTarget& target) {
    // Refused at once: the dialog that holds the meter may stay open for minutes.
    if (!parts_.state.MeterHeldBy.isEmpty()) {
        RemoteMeasuring::Result held;
        held.range = parts_.state.SelectedRange;
        held.heldBy = parts_.state.MeterHeldBy;
        if (answer) {
            return {LevelReply(held, target)};
        }
        PushNoLevel(held, target);
        return {};
    }
    parts_.measuring.Request(&target, conversions,
                             [this, answer, &target](const RemoteMeasuring::Result& result) {
                                 measured_ = result;
                                 if (answer) {
                                     target.Finish(LevelReply(result, target));
                                 } else {
                                     if (!result.levelDbm) {
                                         PushNoLevel(result, target);
                                     }
                                     target.Finish(std::nullopt);
                                 }
                             });
    return {std::nullopt, true};
}

RemoteMeasuring::Result RemoteInstrument::Fetched() const {
    if (measured_) {
        return *measured_;
    }
    // Without a measurement of its own: the newest reading of the loop, as measured.
    const std::optional<Reading>& last = parts_.measuring.LastReading();
    if (!last || !last->Measured()) {
        return {};
    }
    RemoteMeasuring::Result result;
    result.levelDbm = static_cast<double>(*last->levelDbm);
    result.range = last->range;
    result.flag = last->flag;
    result.outsideCalibration = last->outsideCalibration;
    result.frequencyHz = last->frequencyHz;
    if (last->uncertaintyDb) {
        result.uncertaintyDb = static_cast<double>(*last->uncertaintyDb);
    }
    return result;
}

QByteArray RemoteInstrument::LevelReply(const RemoteMeasuring::Result& result,
                                        ScpiReplyTarget& target) const {
    if (!result.levelDbm) {
        PushNoLevel(result, target);
        return NotANumber;
    }
    target.Questionable().SetCondition(
        (result.flag == RangeFlag::None ? 0 : QuestionableStatus::PowerBit) |
        (result.outsideCalibration ? QuestionableStatus::CalibrationBit : 0));
    const LevelPresentation& presentation = parts_.presentation;
    const double level =
        presentation.WithOffset(*result.levelDbm, result.range, result.frequencyHz);
    if (const auto relative = presentation.Relative(level)) {
        return Number(*relative);
    }
    return Number(presentation.Unit() == PowerUnit::Watts ? DbmToWatts(level) : level);
}

void RemoteInstrument::PushNoLevel(const RemoteMeasuring::Result& result, ScpiReplyTarget& target) {
    if (result.heldBy.isEmpty()) {
        target.Errors().Push({ScpiCode::DataStale, "no reading from the meter"});
    } else {
        target.Errors().Push(
            {ScpiCode::InitIgnored, "the meter is in use by " + result.heldBy.toUtf8()});
    }
}

std::optional<double> RemoteInstrument::ShownLevelDbm() const {
    const std::optional<Reading>& last = parts_.measuring.LastReading();
    if (!last || !last->Measured()) {
        return std::nullopt;
    }
    return parts_.presentation.WithOffset(static_cast<double>(*last->levelDbm), last->range,
                                          last->frequencyHz);
}

void RemoteInstrument::SetReturnLoss(bool source, const QByteArray& parameter,
                                     ScpiErrorQueue& errors) {
    const std::optional<double> value = NumericParameter(parameter);
    if (!value) {
        errors.Push({ScpiCode::DataTypeError, parameter});
        return;
    }
    MeasuringOptions& options = parts_.measuring.Options();
    const std::optional<double> returnLoss =
        *value == 0.0 ? std::nullopt : std::optional<double>(*value);
    if (!(source ? options.SetSourceReturnLossDb(returnLoss)
                 : options.SetSensorReturnLossDb(returnLoss))) {
        errors.Push({ScpiCode::DataOutOfRange, parameter});
    }
}

void RemoteInstrument::Reset() {
    measured_.reset();
    parts_.presentation.SetUnit(PowerUnit::Dbm);
    parts_.presentation.SetReferenceDbm(std::nullopt);
    parts_.measuring.Options().SetAverageCount(1);
    parts_.measuring.Options().SetSpeed(MeasuringSpeed::Normal);
    parts_.measuring.SetContinuous(false);
}
