#include "remote/ScpiCommands.h"

#include "remote/ScpiCommandForms.h"

#include <array>

namespace {

using namespace ScpiForms;

// The readings answer MEAS?, MEAS:POW? and MEASure:SCALar:POWer:AC? alike. "#": the channel,
// which meter of several (MEAS2?, SENS2:FREQ); channel 1 when left out.
constexpr const char* MeasurePattern = "MEASure#[:SCALar][:POWer][:AC]";
constexpr const char* ConfigurePattern = "CONFigure#[:SCALar][:POWer][:AC]";
constexpr const char* ReadPattern = "READ#[:SCALar][:POWer][:AC]";
constexpr const char* FetchPattern = "FETCh#[:SCALar][:POWer][:AC]";
constexpr const char* FetchArrayPattern = "FETCh#[:SCALar][:POWer][:AC]:ARRay";
constexpr const char* FetchSequencePattern = "FETCh#[:SCALar][:POWer][:AC]:ARRay:SEQuence";
constexpr const char* OffsetPattern = "[SENSe#]:CORRection:OFFSet[:MAGNitude]";
// Other meters' name for the same loss in front of the sensor.
constexpr const char* GainPattern = "[SENSe#]:CORRection:GAIN2[:INPut][:MAGNitude]";
constexpr const char* OffsetStatePattern = "[SENSe#]:CORRection:OFFSet:STATe";
constexpr const char* RangePattern = "[SENSe#]:RANGe";
constexpr const char* AveragePattern = "[SENSe#]:AVERage:COUNt";
constexpr const char* AverageStatePattern = "[SENSe#]:AVERage[:STATe]";
constexpr const char* AverageAutoPattern = "[SENSe#]:AVERage:COUNt:AUTO";
constexpr const char* SpeedPattern = "[SENSe#]:SPEed";
constexpr const char* FrequencyPattern = "[SENSe#]:FREQuency";
constexpr const char* ReferencePattern = "CALCulate:RELative:MAGNitude";
constexpr const char* FormatPattern = "FORMat[:DATA]";
constexpr const char* SourceReturnLossPattern = "[SENSe#]:CORRection:RLOSs:SOURce";
constexpr const char* SensorReturnLossPattern = "[SENSe#]:CORRection:RLOSs:SENSor";
constexpr const char* UpperLimitPattern = "CALCulate:LIMit:UPPer[:DATA]";
constexpr const char* LowerLimitPattern = "CALCulate:LIMit:LOWer[:DATA]";
constexpr const char* LimitStatePattern = "CALCulate:LIMit:STATe";
constexpr const char* EnvelopeWindowPattern = "CALCulate:ENVelope:WINDow[:LENGth]";
constexpr const char* EnvelopeModePattern = "CALCulate:ENVelope:WINDow:MODE";
constexpr const char* CaptureLevelPattern = "CAPTure:LEVel";
constexpr const char* CaptureSlopePattern = "CAPTure:SLOPe";
constexpr const char* CaptureHysteresisPattern = "CAPTure:HYSTeresis";
constexpr const char* CapturePretriggerPattern = "CAPTure:PRETrigger";
constexpr const char* CapturePointsPattern = "CAPTure:POINts";

constexpr std::array Forms{
    Query(MeterCommand::Identify, "*IDN"),
    Setting(MeterCommand::Reset, "*RST", 0),
    Setting(MeterCommand::ClearStatus, "*CLS", 0),
    Query(MeterCommand::OperationComplete, "*OPC"),
    Setting(MeterCommand::SetOperationComplete, "*OPC", 0),
    Setting(MeterCommand::Wait, "*WAI", 0),
    Query(MeterCommand::EventStatus, "*ESR"),
    Setting(MeterCommand::SetEventEnable, "*ESE"),
    Query(MeterCommand::EventEnable, "*ESE"),
    Setting(MeterCommand::SetServiceEnable, "*SRE"),
    Query(MeterCommand::ServiceEnable, "*SRE"),
    Query(MeterCommand::StatusByte, "*STB"),
    Query(MeterCommand::SelfTest, "*TST"),
    Query(MeterCommand::Options, "*OPT"),
    Setting(MeterCommand::BusTrigger, "*TRG", 0),
    Query(MeterCommand::NextError, "SYSTem:ERRor[:NEXT]"),
    Query(MeterCommand::ErrorCount, "SYSTem:ERRor:COUNt"),
    Setting(MeterCommand::Authenticate, "SYSTem:AUTHenticate"),
    Query(MeterCommand::ScpiVersion, "SYSTem:VERSion"),
    Setting(MeterCommand::Preset, "SYSTem:PRESet", 0),
    OptionalSetting(MeterCommand::Configure, ConfigurePattern, 2),
    Query(MeterCommand::Configuration, ConfigurePattern),
    ScpiCommandForm{static_cast<int>(MeterCommand::Measure), MeasurePattern, true, 0, 2},
    Query(MeterCommand::Read, ReadPattern),
    Query(MeterCommand::FetchArraySequence, FetchSequencePattern),
    Query(MeterCommand::FetchArray, FetchArrayPattern),
    Query(MeterCommand::Fetch, FetchPattern),
    Setting(MeterCommand::Initiate, "INITiate#[:IMMediate]", 0),
    Setting(MeterCommand::SetContinuous, "INITiate:CONTinuous"),
    Query(MeterCommand::Continuous, "INITiate:CONTinuous"),
    Setting(MeterCommand::Abort, "ABORt#", 0),
    Setting(MeterCommand::SetTriggerSource, "TRIGger:SOURce"),
    Query(MeterCommand::TriggerSource, "TRIGger:SOURce"),
    Setting(MeterCommand::SetTriggerCount, "TRIGger:COUNt"),
    LimitQuery(MeterCommand::TriggerCount, "TRIGger:COUNt"),
    Setting(MeterCommand::TriggerNow, "TRIGger[:IMMediate]", 0),
    ScpiCommandForm{static_cast<int>(MeterCommand::SetDataFormat), FormatPattern, false, 1, 2},
    Query(MeterCommand::DataFormat, FormatPattern),
    Setting(MeterCommand::SetByteOrder, "FORMat:BORDer"),
    Query(MeterCommand::ByteOrder, "FORMat:BORDer"),
    Setting(MeterCommand::SetUnit, "UNIT:POWer"),
    Query(MeterCommand::Unit, "UNIT:POWer"),
    Setting(MeterCommand::SetOffset, OffsetPattern),
    LimitQuery(MeterCommand::Offset, OffsetPattern),
    Setting(MeterCommand::SetOffset, GainPattern),
    LimitQuery(MeterCommand::Offset, GainPattern),
    Setting(MeterCommand::SetOffsetState, OffsetStatePattern),
    Query(MeterCommand::OffsetState, OffsetStatePattern),
    Setting(MeterCommand::SetRelative, "CALCulate:RELative[:STATe]"),
    Query(MeterCommand::Relative, "CALCulate:RELative[:STATe]"),
    Setting(MeterCommand::RelativeAuto, "CALCulate:RELative[:MAGNitude]:AUTO"),
    Setting(MeterCommand::SetReference, ReferencePattern),
    Query(MeterCommand::Reference, ReferencePattern),
    Setting(MeterCommand::SetRange, RangePattern),
    LimitQuery(MeterCommand::Range, RangePattern),
    Setting(MeterCommand::SetAverageCount, AveragePattern),
    LimitQuery(MeterCommand::AverageCount, AveragePattern),
    Setting(MeterCommand::SetAverageState, AverageStatePattern),
    Query(MeterCommand::AverageState, AverageStatePattern),
    Setting(MeterCommand::SetAverageAuto, AverageAutoPattern),
    Query(MeterCommand::AverageAuto, AverageAutoPattern),
    Setting(MeterCommand::SetSpeed, SpeedPattern),
    Query(MeterCommand::Speed, SpeedPattern),
    Setting(MeterCommand::SetCalibrationMode, "CALibration:MODE"),
    Query(MeterCommand::CalibrationMode, "CALibration:MODE"),
    Setting(MeterCommand::SetFrequency, FrequencyPattern),
    LimitQuery(MeterCommand::Frequency, FrequencyPattern),
    Query(MeterCommand::QuestionableCondition, "STATus:QUEStionable:CONDition"),
    Query(MeterCommand::QuestionableEvent, "STATus:QUEStionable[:EVENt]"),
    Setting(MeterCommand::SetQuestionableEnable, "STATus:QUEStionable:ENABle"),
    Query(MeterCommand::QuestionableEnable, "STATus:QUEStionable:ENABle"),
    Query(MeterCommand::OperationCondition, "STATus:OPERation:CONDition"),
    Query(MeterCommand::OperationEvent, "STATus:OPERation[:EVENt]"),
    Setting(MeterCommand::SetOperationEnable, "STATus:OPERation:ENABle"),
    Query(MeterCommand::OperationEnable, "STATus:OPERation:ENABle"),
    Setting(MeterCommand::StatusPreset, "STATus:PRESet", 0),
    Setting(MeterCommand::SaveSettings, "SYSTem:SAVE", 0),
    Query(MeterCommand::Uncertainty, "FETCh#:UNCertainty"),
    Query(MeterCommand::Losses, "[SENSe#]:CORRection:LOSS"),
    Setting(MeterCommand::SetSourceReturnLoss, SourceReturnLossPattern),
    Query(MeterCommand::SourceReturnLoss, SourceReturnLossPattern),
    Setting(MeterCommand::SetSensorReturnLoss, SensorReturnLossPattern),
    Query(MeterCommand::SensorReturnLoss, SensorReturnLossPattern),
    Setting(MeterCommand::SetLimitUpper, UpperLimitPattern),
    LimitQuery(MeterCommand::LimitUpper, UpperLimitPattern),
    Setting(MeterCommand::SetLimitLower, LowerLimitPattern),
    LimitQuery(MeterCommand::LimitLower, LowerLimitPattern),
    Setting(MeterCommand::SetLimitState, LimitStatePattern),
    Query(MeterCommand::LimitState, LimitStatePattern),
    Query(MeterCommand::LimitFail, "CALCulate:LIMit:FAIL"),
    Query(MeterCommand::LimitFailCount, "CALCulate:LIMit:FCOunt"),
    Setting(MeterCommand::LimitClear, "CALCulate:LIMit:CLEar[:IMMediate]", 0),
    Query(MeterCommand::EnvelopePeak, "CALCulate:ENVelope:PEAK"),
    Query(MeterCommand::EnvelopePeakPower, "CALCulate:ENVelope:PEP"),
    Query(MeterCommand::EnvelopeAverage, "CALCulate:ENVelope:AVERage"),
    Query(MeterCommand::EnvelopeCrest, "CALCulate:ENVelope:CRESt"),
    QueryOf(MeterCommand::EnvelopeCcdfProbability, "CALCulate:ENVelope:CCDF:PROBability"),
    QueryOf(MeterCommand::EnvelopeCcdf, "CALCulate:ENVelope:CCDF"),
    Query(MeterCommand::EnvelopeCount, "CALCulate:ENVelope:COUNt"),
    Setting(MeterCommand::SetEnvelopeWindow, EnvelopeWindowPattern),
    LimitQuery(MeterCommand::EnvelopeWindow, EnvelopeWindowPattern),
    Setting(MeterCommand::SetEnvelopeWindowMode, EnvelopeModePattern),
    Query(MeterCommand::EnvelopeWindowMode, EnvelopeModePattern),
    Setting(MeterCommand::EnvelopeClear, "CALCulate:ENVelope:CLEar", 0),
    Setting(MeterCommand::SetCaptureLevel, CaptureLevelPattern),
    LimitQuery(MeterCommand::CaptureLevel, CaptureLevelPattern),
    Setting(MeterCommand::SetCaptureSlope, CaptureSlopePattern),
    Query(MeterCommand::CaptureSlope, CaptureSlopePattern),
    Setting(MeterCommand::SetCaptureHysteresis, CaptureHysteresisPattern),
    LimitQuery(MeterCommand::CaptureHysteresis, CaptureHysteresisPattern),
    Setting(MeterCommand::SetCapturePretrigger, CapturePretriggerPattern),
    LimitQuery(MeterCommand::CapturePretrigger, CapturePretriggerPattern),
    Setting(MeterCommand::SetCapturePoints, CapturePointsPattern),
    LimitQuery(MeterCommand::CapturePoints, CapturePointsPattern),
    Setting(MeterCommand::CaptureArm, "CAPTure:ARM", 0),
    Setting(MeterCommand::CaptureAbort, "CAPTure:ABORt", 0),
    Query(MeterCommand::CaptureState, "CAPTure:STATe"),
    Query(MeterCommand::CaptureData, "CAPTure:DATA"),
    Setting(MeterCommand::SetCoupling, "CALCulate:MATH:COUPling#"),
    Query(MeterCommand::Coupling, "CALCulate:MATH:COUPling#"),
    Query(MeterCommand::MathRatio, "CALCulate:MATH:RATio"),
    Query(MeterCommand::MathForward, "CALCulate:MATH:FORWard"),
    Query(MeterCommand::MathReflected, "CALCulate:MATH:REFLected"),
    Query(MeterCommand::MathReturnLoss, "CALCulate:MATH:RLOSs"),
    Query(MeterCommand::MathReflection, "CALCulate:MATH:GAMMa"),
    Query(MeterCommand::MathSwr, "CALCulate:MATH:SWR"),
    Query(MeterCommand::MathMismatchLoss, "CALCulate:MATH:MLOSs"),
    Query(MeterCommand::MathNet, "CALCulate:MATH:NET"),
};

} // namespace

// The span points at constant static storage, so it is cheap to copy and stays valid while the
// program runs.
std::span<const ScpiCommandForm> MeterCommandForms() {
    return Forms;
}

bool IsMathCommand(int id) {
    return id >= static_cast<int>(MeterCommand::SetCoupling) &&
           id <= static_cast<int>(MeterCommand::MathNet);
}
