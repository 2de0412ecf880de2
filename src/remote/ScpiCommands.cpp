#include "remote/ScpiCommands.h"

#include <array>

namespace {

constexpr ScpiCommandForm Query(MeterCommand command, const char* pattern) {
    return {static_cast<int>(command), pattern, true, 0, 0};
}

constexpr ScpiCommandForm Setting(MeterCommand command, const char* pattern, int parameters = 1) {
    return {static_cast<int>(command), pattern, false, parameters, parameters};
}

// The readings answer MEAS?, MEAS:POW? and MEASure:SCALar:POWer:AC? alike.
constexpr const char* MeasurePattern = "MEASure[:SCALar][:POWer][:AC]";
constexpr const char* ReadPattern = "READ[:SCALar][:POWer][:AC]";
constexpr const char* FetchPattern = "FETCh[:SCALar][:POWer][:AC]";
constexpr const char* OffsetPattern = "[SENSe]:CORRection:OFFSet[:MAGNitude]";
constexpr const char* RangePattern = "[SENSe]:RANGe";
constexpr const char* AveragePattern = "[SENSe]:AVERage:COUNt";
constexpr const char* SpeedPattern = "[SENSe]:SPEed";
constexpr const char* FrequencyPattern = "[SENSe]:FREQuency";
constexpr const char* SourceReturnLossPattern = "[SENSe]:CORRection:RLOSs:SOURce";
constexpr const char* SensorReturnLossPattern = "[SENSe]:CORRection:RLOSs:SENSor";

constexpr std::array Forms{
    Query(MeterCommand::Identify, "*IDN"),
    Setting(MeterCommand::Reset, "*RST", 0),
    Setting(MeterCommand::ClearStatus, "*CLS", 0),
    Query(MeterCommand::OperationComplete, "*OPC"),
    Setting(MeterCommand::Wait, "*WAI", 0),
    Query(MeterCommand::NextError, "SYSTem:ERRor[:NEXT]"),
    Setting(MeterCommand::Authenticate, "SYSTem:AUTHenticate"),
    Query(MeterCommand::ScpiVersion, "SYSTem:VERSion"),
    Query(MeterCommand::Measure, MeasurePattern),
    Query(MeterCommand::Read, ReadPattern),
    Query(MeterCommand::Fetch, FetchPattern),
    Setting(MeterCommand::Initiate, "INITiate[:IMMediate]", 0),
    Setting(MeterCommand::SetContinuous, "INITiate:CONTinuous"),
    Query(MeterCommand::Continuous, "INITiate:CONTinuous"),
    Setting(MeterCommand::Abort, "ABORt", 0),
    Setting(MeterCommand::SetUnit, "UNIT:POWer"),
    Query(MeterCommand::Unit, "UNIT:POWer"),
    Setting(MeterCommand::SetOffset, OffsetPattern),
    Query(MeterCommand::Offset, OffsetPattern),
    Setting(MeterCommand::SetRelative, "CALCulate:RELative[:STATe]"),
    Query(MeterCommand::Relative, "CALCulate:RELative[:STATe]"),
    Setting(MeterCommand::RelativeAuto, "CALCulate:RELative:AUTO"),
    Setting(MeterCommand::SetRange, RangePattern),
    Query(MeterCommand::Range, RangePattern),
    Setting(MeterCommand::SetAverageCount, AveragePattern),
    Query(MeterCommand::AverageCount, AveragePattern),
    Setting(MeterCommand::SetSpeed, SpeedPattern),
    Query(MeterCommand::Speed, SpeedPattern),
    Setting(MeterCommand::SetCalibrationMode, "CALibration:MODE"),
    Query(MeterCommand::CalibrationMode, "CALibration:MODE"),
    Setting(MeterCommand::SetFrequency, FrequencyPattern),
    Query(MeterCommand::Frequency, FrequencyPattern),
    Query(MeterCommand::QuestionableCondition, "STATus:QUEStionable:CONDition"),
    Query(MeterCommand::QuestionableEvent, "STATus:QUEStionable[:EVENt]"),
    Setting(MeterCommand::SaveSettings, "SYSTem:SAVE", 0),
    Query(MeterCommand::Uncertainty, "FETCh:UNCertainty"),
    Query(MeterCommand::Losses, "[SENSe]:CORRection:LOSS"),
    Setting(MeterCommand::SetSourceReturnLoss, SourceReturnLossPattern),
    Query(MeterCommand::SourceReturnLoss, SourceReturnLossPattern),
    Setting(MeterCommand::SetSensorReturnLoss, SensorReturnLossPattern),
    Query(MeterCommand::SensorReturnLoss, SensorReturnLossPattern),
};

} // namespace

std::span<const ScpiCommandForm> MeterCommandForms() {
    return Forms;
}
