// The pass/fail limits: CALCulate:LIMit.

#include "remote/RemoteInstrument.h"
#include "remote/ScpiArguments.h"
#include "remote/ScpiDataFormat.h"
#include "remote/ScpiParameters.h"

#include <cmath>

namespace {

// The bounds are symmetric around 0 dBm. SetLimit checks against the same constant that LimitReply
// answers from, so the range a client is told and the range it may set stay in step.
constexpr ScpiLimits LimitLevels{-LevelLimits::MaxLevelDbm, LevelLimits::MaxLevelDbm, std::nullopt};

} // namespace

std::optional<RemoteInstrument::Outcome> RemoteInstrument::RunLimits(MeterCommand command,
                                                                     const ScpiCommand& sent,
                                                                     ScpiReplyTarget& target) {
    LevelLimits& limits = parts_.presentation.Limits();
    ScpiErrorQueue& errors = target.Errors();
    // With no parameter sent, value(0) gives an empty byte array instead of reading past the end
    // of the list.
    const QByteArray parameter = sent.parameters.value(0);
    switch (command) {
    case MeterCommand::SetLimitUpper:
    case MeterCommand::SetLimitLower:
        SetLimit(command == MeterCommand::SetLimitUpper, parameter, errors);
        // An empty Outcome means handled without an answer, while nullopt would mean the command
        // belongs to another group. A refused parameter therefore shows only in the error queue.
        return Outcome{};
    case MeterCommand::LimitUpper:
        return Outcome{LimitReply(limits.UpperDbm(), sent.parameters, errors)};
    case MeterCommand::LimitLower:
        return Outcome{LimitReply(limits.LowerDbm(), sent.parameters, errors)};
    case MeterCommand::SetLimitState:
        if (const auto on = OnOffArgument(parameter, errors)) {
            limits.SetEnabled(*on);
        }
        return Outcome{};
    case MeterCommand::LimitState:
        return Outcome{limits.Enabled() ? "1" : "0"};
    case MeterCommand::LimitFail:
        // The verdict is worked out when the lambda runs, which may be after a wait, so it uses
        // the limits in force at that moment. The lambda holds target by reference: target must
        // outlive the wait or be cancelled first.
        return WhenMeasured(target, [this, &target] {
            return std::optional<QByteArray>(LastMeasurementFailed(target) ? "1" : "0");
        });
    case MeterCommand::LimitFailCount:
        return Outcome{QByteArray::number(limits.FailCount())};
    case MeterCommand::LimitClear:
        limits.ClearCount();
        return Outcome{};
    default:
        return std::nullopt;
    }
}

void RemoteInstrument::SetLimit(bool upper, const QByteArray& parameter, ScpiErrorQueue& errors) {
    LevelLimits& limits = parts_.presentation.Limits();
    std::optional<double> level;
    // DEF is tested before the number is parsed and leaves level empty, which the setters take as
    // no limit. Past this test an empty level can only mean a refused number, so the old limit
    // stays.
    if (!ChoiceParameter(parameter, {"DEF", "DEFAULT"})) {
        level = NumberArgument(parameter, ScpiUnit::Power, LimitLevels, errors);
        if (!level) {
            return;
        }
    }
    // The setter can still refuse a level that passed the range check, and that is reported as out
    // of range too.
    if (!(upper ? limits.SetUpperDbm(level) : limits.SetLowerDbm(level))) {
        errors.Push({ScpiCode::DataOutOfRange, parameter});
    }
}

std::optional<QByteArray> RemoteInstrument::LimitReply(std::optional<double> limitDbm,
                                                       const QList<QByteArray>& parameters,
                                                       ScpiErrorQueue& errors) const {
    if (parameters.isEmpty()) {
        return limitDbm ? AsciiNumber(*limitDbm) : NotANumber;
    }
    // With a parameter the stored limit plays no part: MIN or MAX is answered from LimitLevels
    // even when no limit is set.
    if (const std::optional<double> asked = LimitValue(parameters.first(), LimitLevels)) {
        return AsciiNumber(*asked);
    }
    errors.Push({ScpiCode::IllegalParameterValue, parameters.first()});
    return std::nullopt;
}

bool RemoteInstrument::LastMeasurementFailed(ScpiReplyTarget& target) const {
    const LevelPresentation& presentation = parts_.presentation;
    const ClientMeasurement& measurement = target.Client().measurement;
    std::optional<double> levelDbm;
    // The client's own measurement takes precedence. If it has no entries, or its newest level is
    // NaN, levelDbm stays empty and the loop's last reading is not used in its place.
    if (measurement.HasLevels()) {
        if (!measurement.Entries().empty()) {
            const ClientMeasurement::Entry& newest = measurement.Entries().back();
            if (!std::isnan(newest.levelDbm)) {
                levelDbm = presentation.WithOffset(newest.levelDbm, newest.range,
                                                   static_cast<double>(newest.frequencyHz));
            }
        }
    } else if (const std::optional<Reading>& last = parts_.measuring.LastReading();
               measurement.CurrentPhase() == ClientMeasurement::Phase::Idle &&
               parts_.measuring.Running() && last) {
        // Reached only for an idle client while the loop runs. LastReading keeps its value after
        // the loop stops, so without the Running test an old reading would be judged.
        levelDbm = presentation.MeasuredDbm(*last);
    }
    return IsFailure(presentation.Limits().Judge(levelDbm));
}
