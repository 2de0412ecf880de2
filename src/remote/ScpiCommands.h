#pragma once

#include "remote/ScpiParser.h"

#include <QObject>

#include <span>

namespace Scpi {
Q_NAMESPACE

// Every command of the power meter.
enum class MeterCommand {
    Identify,
    Reset,
    ClearStatus,
    OperationComplete,
    Wait,
    NextError,
    Authenticate,
    ScpiVersion,
    Measure,
    Read,
    Fetch,
    Initiate,
    SetContinuous,
    Continuous,
    Abort,
    SetUnit,
    Unit,
    SetOffset,
    Offset,
    SetRelative,
    Relative,
    RelativeAuto,
    SetRange,
    Range,
    SetAverageCount,
    AverageCount,
    SetSpeed,
    Speed,
    SetCalibrationMode,
    CalibrationMode,
    SetFrequency,
    Frequency,
    QuestionableCondition,
    QuestionableEvent,
    SaveSettings,
    Uncertainty,
    Losses,
    SetSourceReturnLoss,
    SourceReturnLoss,
    SetSensorReturnLoss,
    SensorReturnLoss,
};
Q_ENUM_NS(MeterCommand)

} // namespace Scpi

using Scpi::MeterCommand;

// The headers and parameter counts of every form of the commands above.
std::span<const ScpiCommandForm> MeterCommandForms();
