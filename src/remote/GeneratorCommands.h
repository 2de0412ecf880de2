#pragma once

#include "remote/ScpiErrorQueue.h"
#include "remote/ScpiParser.h"
#include "remote/StatusRegisters.h"

#include <QByteArray>

#include <optional>
#include <span>

class SimulatedGenerator;

// Every command of the simulated signal generator.
enum class GeneratorCommand {
    Identify,
    Reset,
    ClearStatus,
    OperationComplete,
    SetOperationComplete,
    Wait,
    EventStatus,
    SetEventEnable,
    EventEnable,
    StatusByte,
    SelfTest,
    Options,
    NextError,
    ErrorCount,
    ScpiVersion,
    Preset,
    SetFrequency,
    Frequency,
    SetLevel,
    Level,
    SetOutput,
    Output,
    SetLevelError,
    LevelError,
    SetNoise,
    Noise,
    ActualLevel,
    SetSeed,
};

// The headers and parameter counts of every form of the commands above.
std::span<const ScpiCommandForm> GeneratorCommandForms();

// What belongs to one client of the generator: its error queue and status registers.
struct GeneratorClientState {
    ScpiErrorQueue errors;
    StatusRegisters status;
};

// Runs one parsed command of the generator's table on `generator` for `client`: the answer of a
// query, or nothing (a setting, or a refused value whose error is queued). Every command ends at
// once, so *OPC? answers 1 and *WAI waits for nothing.
std::optional<QByteArray> RunGeneratorCommand(const ScpiCommand& command,
                                              SimulatedGenerator& generator,
                                              GeneratorClientState& client);
