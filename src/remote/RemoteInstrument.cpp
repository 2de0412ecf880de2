#include "remote/RemoteInstrument.h"

#include "calibration/RangePress.h"
#include "measure/Power.h"
#include "remote/ScpiArguments.h"
#include "remote/ScpiDataFormat.h"
#include "remote/ScpiParameters.h"
#include "state/FrequencySpan.h"

#include <cmath>

const QByteArray RemoteInstrument::NotANumber = AsciiNumber(std::nan(""));

namespace {

QByteArray Flag(bool on) {
    return on ? "1" : "0";
}

constexpr ScpiLimits RangeLimits{1, SharedState::RangeCount, std::nullopt};
constexpr ScpiLimits AverageLimits{1, MeasuringOptions::MaxAverageCount, 1};
constexpr ScpiLimits OffsetLimits{-LevelPresentation::MaxOffsetDb, LevelPresentation::MaxOffsetDb,
                                  0.0};
constexpr ScpiLimits FrequencyLimits{Frequency::MinHz, Frequency::MaxHz, Frequency::DefaultHz};
// 0 for none entered, else as the options take them.
constexpr ScpiLimits ReturnLossLimits{0.0, MeasuringOptions::MaxReturnLossDb, 0.0};
// Any level a reference may be: far beyond what the meter reads.
constexpr ScpiLimits ReferenceLimits{-300.0, 300.0, std::nullopt};

const char* UnitName(AnswerUnit unit) {
    switch (unit) {
    case AnswerUnit::Dbm:
        break;
    case AnswerUnit::Dbuv:
        return "DBUV";
    case AnswerUnit::Watts:
        return "W";
    case AnswerUnit::Milliwatts:
        return "MW";
    case AnswerUnit::Microwatts:
        return "UW";
    }
    return "DBM";
}

} // namespace

RemoteInstrument::RemoteInstrument(const InstrumentParts& parts, QObject* parent)
    : QObject(parent), parts_(parts), parser_(MeterCommandForms()),
      envelope_(parts.measuring.Feed(), parts.presentation) {}

RemoteInstrument::Outcome RemoteInstrument::Execute(const ScpiCommand& command,
                                                    ScpiReplyTarget& target) {
    ++executing_;
    // What a client changes lasts for this run, unless it asks for SYST:SAVE.
    const SettingsStore::RunOnlyScope runOnly(parts_.store);
    const Outcome outcome = command.suffix != 1 && !IsMathCommand(command.id)
                                ? RunOnChannel(command, target)
                                : Run(static_cast<MeterCommand>(command.id), command, target);
    if (--executing_ == 0) {
        emit idle();
    }
    return outcome;
}

RemoteInstrument::Outcome RemoteInstrument::Run(MeterCommand command, const ScpiCommand& sent,
                                                ScpiReplyTarget& target) {
    if (auto outcome = RunCommon(command, sent, target)) {
        return *outcome;
    }
    if (auto outcome = RunStatus(command, sent, target)) {
        return *outcome;
    }
    if (auto outcome = RunMeasuring(command, sent, target)) {
        return *outcome;
    }
    if (auto outcome = RunTrigger(command, sent, target)) {
        return *outcome;
    }
    if (auto outcome = RunSensor(command, sent, target)) {
        return *outcome;
    }
    if (auto outcome = RunPresentation(command, sent, target)) {
        return *outcome;
    }
    if (auto outcome = RunLimits(command, sent, target)) {
        return *outcome;
    }
    if (auto outcome = RunEnvelope(command, sent, target)) {
        return *outcome;
    }
    if (auto outcome = RunCapture(command, sent, target)) {
        return *outcome;
    }
    if (auto outcome = RunMath(command, sent, target)) {
        return *outcome;
    }
    target.Errors().Push({ScpiCode::CommandError, {}});
    return {};
}

std::optional<RemoteInstrument::Outcome> RemoteInstrument::RunSensor(MeterCommand command,
                                                                     const ScpiCommand& sent,
                                                                     ScpiReplyTarget& target) {
    SharedState& state = parts_.state;
    MeasuringOptions& options = parts_.measuring.Options();
    ScpiErrorQueue& errors = target.Errors();
    const QByteArray parameter = sent.parameters.value(0);
    switch (command) {
    case MeterCommand::SetRange:
        if (const auto range = IntegerArgument(parameter, RangeLimits, errors)) {
            // As a press of the range button: its quick pair, its column of the file, the
            // button lit.
            PressRange(*range, state, parts_.store, parts_.view, parts_.prompts);
        }
        return Outcome{};
    case MeterCommand::Range:
        if (const auto range =
                QueriedValue(sent.parameters, state.SelectedRange, RangeLimits, errors)) {
            return Outcome{QByteArray::number(static_cast<int>(*range))};
        }
        return Outcome{};
    case MeterCommand::SetAverageCount:
        if (const auto count = IntegerArgument(parameter, AverageLimits, errors)) {
            options.SetAverageCount(*count);
        }
        return Outcome{};
    case MeterCommand::AverageCount:
        if (const auto count =
                QueriedValue(sent.parameters, options.AverageCount(), AverageLimits, errors)) {
            return Outcome{QByteArray::number(static_cast<int>(*count))};
        }
        return Outcome{};
    case MeterCommand::SetAverageState:
        if (const auto on = OnOffArgument(parameter, errors)) {
            averaging_ = *on;
        }
        return Outcome{};
    case MeterCommand::AverageState:
        return Outcome{Flag(averaging_)};
    case MeterCommand::SetAverageAuto:
        // The count is the client's to choose: asking for it to be chosen is refused.
        if (const auto on = OnOffArgument(parameter, errors); on && *on) {
            errors.Push({ScpiCode::SettingsConflict, "no automatic averaging count"});
        }
        return Outcome{};
    case MeterCommand::AverageAuto:
        return Outcome{Flag(false)};
    case MeterCommand::SetSpeed:
        // Takes effect at the loop's next pass: never in the middle of a batch.
        if (const auto speed = ChoiceParameter(parameter, {"NORM", "NORMAL", "FAST"})) {
            options.SetSpeed(*speed == 2 ? MeasuringSpeed::Fast : MeasuringSpeed::Normal);
        } else {
            errors.Push({ScpiCode::IllegalParameterValue, parameter});
        }
        return Outcome{};
    case MeterCommand::Speed:
        return Outcome{options.Speed() == MeasuringSpeed::Fast ? "FAST" : "NORM"};
    case MeterCommand::SetCalibrationMode:
        if (const auto mode = ChoiceParameter(parameter, {"QUICK", "TABLE"})) {
            parts_.view.SetFullCalibrationState(*mode);
        } else {
            errors.Push({ScpiCode::IllegalParameterValue, parameter});
        }
        return Outcome{};
    case MeterCommand::CalibrationMode:
        return Outcome{parts_.view.FullCalibrationState() == 1 ? "TABLE" : "QUICK"};
    case MeterCommand::SetFrequency:
        // Takes effect at the loop's next reading, as the window's box does.
        if (const auto hz =
                NumberArgument(parameter, ScpiUnit::Frequency, FrequencyLimits, errors)) {
            if (!parts_.measuring.Frequency().SetFrequencyHz(*hz)) {
                errors.Push({ScpiCode::DataOutOfRange, parameter});
            }
        }
        return Outcome{};
    case MeterCommand::Frequency:
        if (const auto hz =
                QueriedValue(sent.parameters, parts_.measuring.Frequency().FrequencyHz(),
                             FrequencyLimits, errors)) {
            return Outcome{QByteArray::number(*hz, 'E', 9)};
        }
        return Outcome{};
    case MeterCommand::SaveSettings:
        parts_.store.SaveRunOnly();
        return Outcome{};
    case MeterCommand::Losses:
        return Outcome{
            AsciiNumber(parts_.presentation.LossDb(parts_.measuring.Frequency().FrequencyHz()))};
    case MeterCommand::SetSourceReturnLoss:
    case MeterCommand::SetSensorReturnLoss:
        SetReturnLoss(command == MeterCommand::SetSourceReturnLoss, parameter, errors);
        return Outcome{};
    case MeterCommand::SourceReturnLoss:
        return Outcome{AsciiNumber(options.SourceReturnLossDb().value_or(0.0))};
    case MeterCommand::SensorReturnLoss:
        return Outcome{AsciiNumber(options.SensorReturnLossDb().value_or(0.0))};
    default:
        return std::nullopt;
    }
}

std::optional<RemoteInstrument::Outcome>
RemoteInstrument::RunPresentation(MeterCommand command, const ScpiCommand& sent,
                                  ScpiReplyTarget& target) {
    LevelPresentation& presentation = parts_.presentation;
    ScpiClientState& client = target.Client();
    ScpiErrorQueue& errors = target.Errors();
    const int range = parts_.state.SelectedRange;
    const QByteArray parameter = sent.parameters.value(0);
    switch (command) {
    case MeterCommand::SetUnit:
        if (const auto unit = ChoiceParameter(parameter, {"DBM", "DBUV", "W", "MW", "UW"})) {
            client.unit = static_cast<AnswerUnit>(*unit);
            presentation.SetUnit(*unit < 2 ? PowerUnit::Dbm : PowerUnit::Watts);
        } else {
            errors.Push({ScpiCode::IllegalParameterValue, parameter});
        }
        return Outcome{};
    case MeterCommand::Unit:
        return Outcome{UnitName(EffectiveUnit(client))};
    case MeterCommand::SetOffset:
        if (const auto offset =
                NumberArgument(parameter, ScpiUnit::Decibel, OffsetLimits, errors)) {
            if (!presentation.SetOffsetDb(range, *offset)) {
                errors.Push({ScpiCode::DataOutOfRange, parameter});
            }
        }
        return Outcome{};
    case MeterCommand::Offset:
        if (const auto offset =
                QueriedValue(sent.parameters, presentation.OffsetDb(range), OffsetLimits, errors)) {
            return Outcome{AsciiNumber(*offset)};
        }
        return Outcome{};
    case MeterCommand::SetOffsetState:
        if (const auto on = OnOffArgument(parameter, errors)) {
            presentation.SetOffsetEnabled(*on);
        }
        return Outcome{};
    case MeterCommand::OffsetState:
        return Outcome{Flag(presentation.OffsetEnabled())};
    case MeterCommand::SetRelative:
        if (const auto on = OnOffArgument(parameter, errors)) {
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
        return Outcome{};
    case MeterCommand::Relative:
        return Outcome{Flag(presentation.ReferenceDbm().has_value())};
    case MeterCommand::RelativeAuto:
        if (!ChoiceParameter(parameter, {"ONCE"})) {
            errors.Push({ScpiCode::IllegalParameterValue, parameter});
        } else if (const auto shown = ShownLevelDbm()) {
            presentation.SetReferenceDbm(*shown);
        } else {
            errors.Push({ScpiCode::DataStale, "no level to refer to"});
        }
        return Outcome{};
    case MeterCommand::SetReference:
        if (const auto level =
                NumberArgument(parameter, ScpiUnit::Power, ReferenceLimits, errors)) {
            presentation.SetReferenceDbm(*level);
        }
        return Outcome{};
    case MeterCommand::Reference:
        if (const auto reference = presentation.ReferenceDbm()) {
            return Outcome{AsciiNumber(*reference)};
        }
        errors.Push({ScpiCode::DataStale, "no reference"});
        return Outcome{NotANumber};
    default:
        return std::nullopt;
    }
}

AnswerUnit RemoteInstrument::EffectiveUnit(const ScpiClientState& client) const {
    const bool logarithmic = client.unit == AnswerUnit::Dbm || client.unit == AnswerUnit::Dbuv;
    if (parts_.presentation.Unit() == PowerUnit::Dbm) {
        return logarithmic ? client.unit : AnswerUnit::Dbm;
    }
    return logarithmic ? AnswerUnit::Watts : client.unit;
}

double RemoteInstrument::Presented(double levelDbm, int range, double frequencyHz,
                                   const ScpiClientState& client) const {
    if (std::isnan(levelDbm)) {
        return levelDbm;
    }
    const LevelPresentation& presentation = parts_.presentation;
    const double level = presentation.WithOffset(levelDbm, range, frequencyHz);
    if (const auto relative = presentation.Relative(level)) {
        return *relative;
    }
    switch (EffectiveUnit(client)) {
    case AnswerUnit::Dbm:
        break;
    case AnswerUnit::Dbuv:
        return DbmToDbuv(level);
    case AnswerUnit::Watts:
        return DbmToWatts(level);
    case AnswerUnit::Milliwatts:
        return DbmToWatts(level) * 1e3;
    case AnswerUnit::Microwatts:
        return DbmToWatts(level) * 1e6;
    }
    return level;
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
    const std::optional<double> value =
        NumberArgument(parameter, ScpiUnit::Decibel, ReturnLossLimits, errors);
    if (!value) {
        return;
    }
    MeasuringOptions& options = parts_.measuring.Options();
    // 0 dB is no return loss entered: the mismatch term is left out.
    const std::optional<double> returnLoss =
        *value == 0.0 ? std::nullopt : std::optional<double>(*value);
    if (!(source ? options.SetSourceReturnLossDb(returnLoss)
                 : options.SetSensorReturnLossDb(returnLoss))) {
        errors.Push({ScpiCode::DataOutOfRange, parameter});
    }
}

void RemoteInstrument::Reset(ScpiReplyTarget& target) {
    ScpiClientState& client = target.Client();
    parts_.measuring.Cancel(&target);
    client.measurement.Discard();
    client.measurement.source = ClientMeasurement::Source::Immediate;
    client.measurement.count = 1;
    client.measurement.continuous = false;
    client.status.operation.SetCondition(0);
    client.format = {};
    client.unit = AnswerUnit::Dbm;
    client.configuration = "DEF,DEF";
    averaging_ = true;
    parts_.presentation.SetUnit(PowerUnit::Dbm);
    parts_.presentation.SetReferenceDbm(std::nullopt);
    parts_.presentation.SetOffsetEnabled(true);
    // The limits stay set, off, with their count cleared.
    parts_.presentation.Limits().SetEnabled(false);
    parts_.presentation.Limits().ClearCount();
    parts_.measuring.Options().SetAverageCount(1);
    parts_.measuring.Options().SetSpeed(MeasuringSpeed::Normal);
    parts_.measuring.SetContinuous(false);
    ResetEnvelope();
    // The whole instrument: every channel starts again as the first does.
    for (std::size_t index = 0; index < channels_.size(); ++index) {
        channels_[index]->Reset(TargetOn(index, target));
    }
}
