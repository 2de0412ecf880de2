#pragma once

#include "remote/ScpiParser.h"

#include <QObject>

#include <span>

namespace Scpi {
// Gives the namespace a meta-object, which Q_ENUM_NS below needs because the enum belongs to no
// class.
Q_NAMESPACE

// Every command of the power meter.
enum class MeterCommand {
    Identify,
    Reset,
    ClearStatus,
    OperationComplete,
    SetOperationComplete,
    Wait,
    EventStatus,
    SetEventEnable,
    EventEnable,
    SetServiceEnable,
    ServiceEnable,
    StatusByte,
    SelfTest,
    Options,
    BusTrigger,
    NextError,
    ErrorCount,
    Authenticate,
    ScpiVersion,
    Preset,
    Configure,
    Configuration,
    Measure,
    Read,
    Fetch,
    FetchArray,
    FetchArraySequence,
    Initiate,
    SetContinuous,
    Continuous,
    Abort,
    SetTriggerSource,
    TriggerSource,
    SetTriggerCount,
    TriggerCount,
    TriggerNow,
    SetDataFormat,
    DataFormat,
    SetByteOrder,
    ByteOrder,
    SetUnit,
    Unit,
    SetOffset,
    Offset,
    SetOffsetState,
    OffsetState,
    SetRelative,
    Relative,
    RelativeAuto,
    SetReference,
    Reference,
    SetRange,
    Range,
    SetAverageCount,
    AverageCount,
    SetAverageState,
    AverageState,
    SetAverageAuto,
    AverageAuto,
    SetSpeed,
    Speed,
    SetCalibrationMode,
    CalibrationMode,
    SetFrequency,
    Frequency,
    QuestionableCondition,
    QuestionableEvent,
    SetQuestionableEnable,
    QuestionableEnable,
    OperationCondition,
    OperationEvent,
    SetOperationEnable,
    OperationEnable,
    StatusPreset,
    SaveSettings,
    Uncertainty,
    Losses,
    SetSourceReturnLoss,
    SourceReturnLoss,
    SetSensorReturnLoss,
    SensorReturnLoss,
    SetLimitUpper,
    LimitUpper,
    SetLimitLower,
    LimitLower,
    SetLimitState,
    LimitState,
    LimitFail,
    LimitFailCount,
    LimitClear,
    SetCoupling,
    Coupling,
    MathRatio,
    MathForward,
    MathReflected,
    MathReturnLoss,
    MathReflection,
    MathSwr,
    MathMismatchLoss,
    MathNet,
};
// Lets Qt's meta-object system turn a command into its name and back.
Q_ENUM_NS(MeterCommand)

} // namespace Scpi

using Scpi::MeterCommand;

// The headers and parameter counts of every form of the commands above.
std::span<const ScpiCommandForm> MeterCommandForms();
// CALC:MATH's commands, whose suffix names a coupler's port rather than a channel.
bool IsMathCommand(int id);
