#include "remote/GeneratorCommands.h"

#include "remote/ScpiArguments.h"
#include "remote/ScpiCommandForms.h"
#include "remote/ScpiDataFormat.h"
#include "sim/SimulatedGenerator.h"

#include <array>
#include <limits>

namespace {

using namespace ScpiForms;

const QByteArray Identity = "Wattline,Simulated signal generator,0," WATTLINE_VERSION;
const QByteArray ScpiEdition = "1999.0";

// FREQ, FREQ:CW and FREQ:FIX are one setting.
constexpr const char* FrequencyPattern = "[SOURce]:FREQuency[:CW]";
constexpr const char* FixedFrequencyPattern = "[SOURce]:FREQuency:FIXed";
constexpr const char* LevelPattern = "[SOURce]:POWer[:LEVel][:IMMediate][:AMPLitude]";
constexpr const char* OutputPattern = "OUTPut[:STATe]";
constexpr const char* LevelErrorPattern = "SIMulation:LEVel:ERRor";
constexpr const char* NoisePattern = "SIMulation:NOISe";

constexpr std::array Forms{
    Query(GeneratorCommand::Identify, "*IDN"),
    Setting(GeneratorCommand::Reset, "*RST", 0),
    Setting(GeneratorCommand::ClearStatus, "*CLS", 0),
    Query(GeneratorCommand::OperationComplete, "*OPC"),
    Setting(GeneratorCommand::SetOperationComplete, "*OPC", 0),
    Setting(GeneratorCommand::Wait, "*WAI", 0),
    Query(GeneratorCommand::EventStatus, "*ESR"),
    Setting(GeneratorCommand::SetEventEnable, "*ESE"),
    Query(GeneratorCommand::EventEnable, "*ESE"),
    Query(GeneratorCommand::StatusByte, "*STB"),
    Query(GeneratorCommand::SelfTest, "*TST"),
    Query(GeneratorCommand::Options, "*OPT"),
    Query(GeneratorCommand::NextError, "SYSTem:ERRor[:NEXT]"),
    Query(GeneratorCommand::ErrorCount, "SYSTem:ERRor:COUNt"),
    Query(GeneratorCommand::ScpiVersion, "SYSTem:VERSion"),
    Setting(GeneratorCommand::Preset, "SYSTem:PRESet", 0),
    Setting(GeneratorCommand::SetFrequency, FrequencyPattern),
    LimitQuery(GeneratorCommand::Frequency, FrequencyPattern),
    Setting(GeneratorCommand::SetFrequency, FixedFrequencyPattern),
    LimitQuery(GeneratorCommand::Frequency, FixedFrequencyPattern),
    Setting(GeneratorCommand::SetLevel, LevelPattern),
    LimitQuery(GeneratorCommand::Level, LevelPattern),
    Setting(GeneratorCommand::SetOutput, OutputPattern),
    Query(GeneratorCommand::Output, OutputPattern),
    Setting(GeneratorCommand::SetLevelError, LevelErrorPattern),
    LimitQuery(GeneratorCommand::LevelError, LevelErrorPattern),
    Setting(GeneratorCommand::SetNoise, NoisePattern),
    LimitQuery(GeneratorCommand::Noise, NoisePattern),
    Query(GeneratorCommand::ActualLevel, "SIMulation:LEVel:ACTual"),
    Setting(GeneratorCommand::SetSeed, "SIMulation:SEED"),
};

ScpiLimits FrequencyLimits(const SimulatedGenerator& generator) {
    return {generator.Range().minimumHz, generator.Range().maximumHz,
            SimulatedGenerator::ResetFrequencyHz};
}

ScpiLimits LevelSpan(const SimulatedGenerator& generator) {
    return {generator.Range().minimumDbm, generator.Range().maximumDbm,
            SimulatedGenerator::ResetLevelDbm};
}

constexpr ScpiLimits LevelErrorLimits{-SimulatedGenerator::MaxLevelErrorDb,
                                      SimulatedGenerator::MaxLevelErrorDb, 0.0};
constexpr ScpiLimits NoiseLimits{0.0, SimulatedGenerator::MaxNoiseDb, 0.0};
constexpr ScpiLimits SeedLimits{0.0, static_cast<double>(std::numeric_limits<std::int32_t>::max()),
                                SimulatedGenerator::DefaultSeed};

QByteArray FrequencyText(double hz) {
    return QByteArray::number(hz, 'E', 9);
}

// A query's value, or the limit it asks for; nothing (error queued) for another parameter.
std::optional<QByteArray> Queried(const QList<QByteArray>& parameters, double current,
                                  const ScpiLimits& limits, ScpiErrorQueue& errors,
                                  QByteArray (*text)(double) = AsciiNumber) {
    const std::optional<double> value = QueriedValue(parameters, current, limits, errors);
    if (!value) {
        return std::nullopt;
    }
    return text(*value);
}

} // namespace

std::span<const ScpiCommandForm> GeneratorCommandForms() {
    return Forms;
}

std::optional<QByteArray> RunGeneratorCommand(const ScpiCommand& command,
                                              SimulatedGenerator& generator,
                                              GeneratorClientState& client) {
    ScpiErrorQueue& errors = client.errors;
    StatusRegisters& status = client.status;
    const QByteArray parameter = command.parameters.value(0);
    // A value the generator's range allows is always taken: the setters' refusals are for
    // values NumberArgument has already refused.
    const auto refuseUnless = [&](bool taken) {
        if (!taken) {
            errors.Push({ScpiCode::DataOutOfRange, parameter});
        }
    };
    switch (static_cast<GeneratorCommand>(command.id)) {
    case GeneratorCommand::Identify:
        return Identity;
    case GeneratorCommand::Reset:
    case GeneratorCommand::Preset:
        generator.Reset();
        return std::nullopt;
    case GeneratorCommand::ClearStatus:
        status.Clear(errors);
        return std::nullopt;
    case GeneratorCommand::OperationComplete:
        return QByteArray("1");
    case GeneratorCommand::SetOperationComplete:
        status.RaiseStandardEvent(StatusRegisters::OperationCompleteBit);
        return std::nullopt;
    case GeneratorCommand::Wait:
        return std::nullopt;
    case GeneratorCommand::EventStatus:
        return QByteArray::number(status.TakeStandardEvents(errors));
    case GeneratorCommand::SetEventEnable:
        if (const auto mask = MaskArgument(parameter, 0xff, errors)) {
            status.SetEventEnable(*mask);
        }
        return std::nullopt;
    case GeneratorCommand::EventEnable:
        return QByteArray::number(status.EventEnable());
    case GeneratorCommand::StatusByte:
        // Every answer is sent as its line ends: none waits while a command runs.
        return QByteArray::number(status.StatusByte(errors, false));
    case GeneratorCommand::SelfTest:
        return QByteArray("0");
    case GeneratorCommand::Options:
        return QByteArray("0");
    case GeneratorCommand::NextError:
        return errors.Next().Formatted();
    case GeneratorCommand::ErrorCount:
        return QByteArray::number(static_cast<qulonglong>(errors.Size()));
    case GeneratorCommand::ScpiVersion:
        return ScpiEdition;
    case GeneratorCommand::SetFrequency:
        if (const auto hz = NumberArgument(parameter, ScpiUnit::Frequency,
                                           FrequencyLimits(generator), errors)) {
            refuseUnless(generator.SetFrequencyHz(*hz));
        }
        return std::nullopt;
    case GeneratorCommand::Frequency:
        return Queried(command.parameters, generator.FrequencyHz(), FrequencyLimits(generator),
                       errors, FrequencyText);
    case GeneratorCommand::SetLevel:
        if (const auto dbm =
                NumberArgument(parameter, ScpiUnit::Power, LevelSpan(generator), errors)) {
            refuseUnless(generator.SetLevelDbm(*dbm));
        }
        return std::nullopt;
    case GeneratorCommand::Level:
        return Queried(command.parameters, generator.LevelDbm(), LevelSpan(generator), errors);
    case GeneratorCommand::SetOutput:
        if (const auto on = OnOffArgument(parameter, errors)) {
            generator.SetOutput(*on);
        }
        return std::nullopt;
    case GeneratorCommand::Output:
        return QByteArray(generator.Output() ? "1" : "0");
    case GeneratorCommand::SetLevelError:
        if (const auto db =
                NumberArgument(parameter, ScpiUnit::Decibel, LevelErrorLimits, errors)) {
            refuseUnless(generator.SetLevelErrorDb(*db));
        }
        return std::nullopt;
    case GeneratorCommand::LevelError:
        return Queried(command.parameters, generator.LevelErrorDb(), LevelErrorLimits, errors);
    case GeneratorCommand::SetNoise:
        if (const auto db = NumberArgument(parameter, ScpiUnit::Decibel, NoiseLimits, errors)) {
            refuseUnless(generator.SetNoiseDb(*db));
        }
        return std::nullopt;
    case GeneratorCommand::Noise:
        return Queried(command.parameters, generator.NoiseDb(), NoiseLimits, errors);
    case GeneratorCommand::ActualLevel:
        return AsciiNumber(generator.AppliedLevelDbm());
    case GeneratorCommand::SetSeed:
        if (const auto seed = IntegerArgument(parameter, SeedLimits, errors)) {
            generator.Seed(static_cast<std::uint32_t>(*seed));
        }
        return std::nullopt;
    }
    return std::nullopt;
}
