// The IEEE 488.2 common commands, SYSTem and STATus.

#include "remote/RemoteInstrument.h"
#include "remote/ScpiArguments.h"

namespace {

const QByteArray Identity = "Wattline,RF power meter DLP2232M,0," WATTLINE_VERSION;
// The SCPI standard's edition these commands follow.
const QByteArray ScpiEdition = "1999.0";
// SCPI's status registers use 15 bits: the 16th would make the answer negative.
constexpr int RegisterMask = 0x7fff;

} // namespace

std::optional<RemoteInstrument::Outcome> RemoteInstrument::RunCommon(MeterCommand command,
                                                                     const ScpiCommand& sent,
                                                                     ScpiReplyTarget& target) {
    ScpiErrorQueue& errors = target.Errors();
    ScpiClientState& client = target.Client();
    StatusRegisters& status = client.status;
    ClientMeasurement& measurement = client.measurement;
    const QByteArray parameter = sent.parameters.value(0);
    switch (command) {
    case MeterCommand::Identify:
        return Outcome{Identity};
    case MeterCommand::Options:
        return Outcome{"0"};
    case MeterCommand::Reset:
    case MeterCommand::Preset:
        Reset(target);
        return Outcome{};
    case MeterCommand::ClearStatus:
        status.Clear(errors);
        measurement.operationCompleteOwed = false;
        return Outcome{};
    case MeterCommand::OperationComplete:
        return WhenAllMeasured(target, QByteArray("1"));
    case MeterCommand::SetOperationComplete:
        // Owed until every channel's measurement has ended; *CLS lets it go.
        measurement.operationCompleteOwed = true;
        AfterAllMeasured(target, [&target] {
            ScpiClientState& state = target.Client();
            if (state.measurement.operationCompleteOwed) {
                state.measurement.operationCompleteOwed = false;
                state.status.RaiseStandardEvent(StatusRegisters::OperationCompleteBit);
            }
        });
        return Outcome{};
    case MeterCommand::Wait:
        return WhenAllMeasured(target, std::nullopt);
    case MeterCommand::EventStatus:
        return Outcome{QByteArray::number(status.TakeStandardEvents(errors))};
    case MeterCommand::SetEventEnable:
        if (const auto mask = MaskArgument(parameter, 0xff, errors)) {
            status.SetEventEnable(*mask);
        }
        return Outcome{};
    case MeterCommand::EventEnable:
        return Outcome{QByteArray::number(status.EventEnable())};
    case MeterCommand::SetServiceEnable:
        if (const auto mask = MaskArgument(parameter, 0xff, errors)) {
            status.SetServiceEnable(*mask);
        }
        return Outcome{};
    case MeterCommand::ServiceEnable:
        return Outcome{QByteArray::number(status.ServiceEnable())};
    case MeterCommand::StatusByte:
        return Outcome{QByteArray::number(status.StatusByte(errors, target.MessageAvailable()))};
    case MeterCommand::SelfTest:
        return Outcome{QByteArray::number(SelfTest())};
    case MeterCommand::NextError:
        return Outcome{errors.Next().Formatted()};
    case MeterCommand::ErrorCount:
        return Outcome{QByteArray::number(static_cast<qulonglong>(errors.Size()))};
    case MeterCommand::Authenticate:
        // The client's session holds the token and answers this itself.
        return Outcome{};
    case MeterCommand::ScpiVersion:
        return Outcome{ScpiEdition};
    default:
        return std::nullopt;
    }
}

std::optional<RemoteInstrument::Outcome> RemoteInstrument::RunStatus(MeterCommand command,
                                                                     const ScpiCommand& sent,
                                                                     ScpiReplyTarget& target) {
    ScpiErrorQueue& errors = target.Errors();
    StatusRegisters& status = target.Client().status;
    const QByteArray parameter = sent.parameters.value(0);
    const auto setEnable = [&](StatusRegister& reg) {
        if (const auto mask = MaskArgument(parameter, RegisterMask, errors)) {
            reg.SetEnable(*mask);
        }
        return Outcome{};
    };
    switch (command) {
    case MeterCommand::QuestionableCondition:
        return Outcome{QByteArray::number(status.questionable.Condition())};
    case MeterCommand::QuestionableEvent:
        return Outcome{QByteArray::number(status.questionable.TakeEvent())};
    case MeterCommand::SetQuestionableEnable:
        return setEnable(status.questionable);
    case MeterCommand::QuestionableEnable:
        return Outcome{QByteArray::number(status.questionable.Enable())};
    case MeterCommand::OperationCondition:
        return Outcome{QByteArray::number(status.operation.Condition())};
    case MeterCommand::OperationEvent:
        return Outcome{QByteArray::number(status.operation.TakeEvent())};
    case MeterCommand::SetOperationEnable:
        return setEnable(status.operation);
    case MeterCommand::OperationEnable:
        return Outcome{QByteArray::number(status.operation.Enable())};
    case MeterCommand::StatusPreset:
        status.Preset();
        return Outcome{};
    default:
        return std::nullopt;
    }
}

int RemoteInstrument::SelfTest() {
    SharedState& state = parts_.state;
    if (!state.DeviceOpen) {
        return SelfTestNotConnected;
    }
    // A calibration dialog reads the meter itself until it closes.
    if (!state.MeterHeldBy.isEmpty()) {
        return SelfTestMeterHeld;
    }
    // Commands run between two passes of the loop, never inside a conversion cycle: the link is
    // free, as it is for a calibration dialog's readings.
    int result = 0;
    if (!parts_.link.SyncMPSSE()) {
        result |= SelfTestNoEcho;
    }
    if (!state.DeviceOpen || !parts_.link.TakeReading().Ok()) {
        result |= SelfTestNoConversion;
    }
    return result;
}
