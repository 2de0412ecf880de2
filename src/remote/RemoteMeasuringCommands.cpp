// Measuring: CONFigure, INITiate, TRIGger, FETCh, READ, MEASure, ABORt and FORMat.

#include "remote/RemoteInstrument.h"
#include "remote/ScpiArguments.h"
#include "remote/ScpiDataFormat.h"
#include "remote/ScpiParameters.h"

#include <cmath>
#include <limits>

namespace {

// Setting and querying the trigger count share these limits, so the MIN and MAX the query reports
// are the ones the setter accepts.
constexpr ScpiLimits CountLimits{1, ClientMeasurement::MaxCount, 1};
// CONF's expected level: any the meter could be asked about.
constexpr ScpiLimits ExpectedLimits{-300.0, 300.0, std::nullopt};
// Configure takes DEF as text before it asks these limits, so they carry no default of their own.
constexpr ScpiLimits ResolutionLimits{1, 4, std::nullopt};

// Writes the client's phase into the operation register as its whole condition: one bit while
// waiting or measuring, 0 when idle, which clears both. Nothing here watches the phase, so whoever
// changes it must call this afterwards or the register keeps the old state.
void SyncOperation(ScpiClientState& client) {
    int bits = 0;
    switch (client.measurement.CurrentPhase()) {
    case ClientMeasurement::Phase::Idle:
        break;
    case ClientMeasurement::Phase::WaitingForTrigger:
        bits = StatusRegisters::WaitingForTriggerBit;
        break;
    case ClientMeasurement::Phase::Measuring:
        bits = StatusRegisters::MeasuringBit;
        break;
    }
    client.status.operation.SetCondition(bits);
}

// Answers the short form whichever form was sent: IMMEDIATE comes back as IMM. Immediate leaves
// the switch for the final return, so that every path returns a name.
const char* SourceName(ClientMeasurement::Source source) {
    switch (source) {
    case ClientMeasurement::Source::Immediate:
        break;
    case ClientMeasurement::Source::Bus:
        return "BUS";
    case ClientMeasurement::Source::Hold:
        return "HOLD";
    }
    return "IMM";
}

} // namespace

// An empty optional means the command is not one of these. An empty Outcome means it was handled
// and has no answer, even when it failed: failures go to the client's error queue.
std::optional<RemoteInstrument::Outcome> RemoteInstrument::RunMeasuring(MeterCommand command,
                                                                        const ScpiCommand& sent,
                                                                        ScpiReplyTarget& target) {
    ScpiClientState& client = target.Client();
    ClientMeasurement& measurement = client.measurement;
    ScpiErrorQueue& errors = target.Errors();
    // value() gives an empty array when the parameter was left out, so the cases below need no
    // check of the list's length.
    const QByteArray parameter = sent.parameters.value(0);
    // May run long after this call has returned, so it captures only the instrument and the
    // target, never the local references.
    const auto fetch = [this, &target] { return std::optional<QByteArray>(FetchReply(target)); };
    switch (command) {
    case MeterCommand::Configure:
        Configure(sent, target);
        return Outcome{};
    case MeterCommand::Configuration:
        // The answer is a quoted string: before any CONF it is "POW:AC DEF,DEF", quotes included.
        return Outcome{"\"POW:AC " + client.configuration + '"'};
    case MeterCommand::Measure:
        // MEAS? is CONF followed by READ?. Configure sets the source back to IMM, so the source
        // check below cannot refuse a MEAS?. With a bad parameter nothing is started, but the
        // query still gets an answer.
        if (!Configure(sent, target)) {
            return Outcome{NotANumber};
        }
        [[fallthrough]];
    case MeterCommand::Read:
        // Only a trigger from this client could start it, and the client waits for the answer.
        if (measurement.source != ClientMeasurement::Source::Immediate) {
            errors.Push({ScpiCode::TriggerDeadlock, "READ? needs TRIG:SOUR IMM"});
            return Outcome{NotANumber};
        }
        // A fresh measurement: never the waiting ones of a stream.
        if (!Initiate(target, true)) {
            // Initiate has already queued the reason, so only the placeholder number is added
            // here.
            return Outcome{NotANumber};
        }
        // The measurement may have ended inside Initiate, as when the meter is held. Then the
        // answer is given at once, otherwise when the measurement ends.
        return WhenMeasured(target, fetch);
    case MeterCommand::Fetch:
        return WhenMeasured(target, fetch);
    case MeterCommand::Uncertainty:
        return WhenMeasured(target, [this, &target] {
            return std::optional<QByteArray>(UncertaintyReply(target));
        });
    case MeterCommand::FetchArray:
        return WhenMeasured(
            target, [this, &target] { return std::optional<QByteArray>(FetchArrayReply(target)); });
    case MeterCommand::FetchArraySequence:
        return WhenMeasured(target, [this, &target] {
            return std::optional<QByteArray>(FetchSequenceReply(target));
        });
    case MeterCommand::Initiate:
        Initiate(target, false);
        return Outcome{};
    case MeterCommand::SetContinuous:
        if (const auto on = OnOffArgument(parameter, errors)) {
            // The client's own flag changes only once the loop has accepted the switch, so a
            // refused command leaves both as they were.
            if (!parts_.measuring.SetContinuous(*on)) {
                errors.Push(
                    {ScpiCode::SettingsConflict, "the headless log holds the measuring loop"});
            } else {
                measurement.continuous = *on;
                // An armed or running measurement is left to end by itself. Only old results are
                // thrown away, because FetchReply prefers the client's own levels to the loop's
                // newest reading.
                if (*on && measurement.CurrentPhase() == ClientMeasurement::Phase::Idle) {
                    // FETC? follows the running loop from now on.
                    parts_.measuring.Cancel(&target);
                    measurement.Discard();
                }
            }
        }
        return Outcome{};
    case MeterCommand::Continuous:
        // Answers the state of the loop, not this client's own `continuous` flag. The two can
        // differ, since the flag is set only by this client's commands.
        return Outcome{QByteArray(parts_.measuring.Continuous() ? "1" : "0")};
    case MeterCommand::Abort:
        // The client's own part is ended first, so it is idle afterwards even if the loop refuses
        // to stop and the error below is queued.
        parts_.measuring.Cancel(&target);
        measurement.Discard();
        measurement.continuous = false;
        SyncOperation(client);
        if (!parts_.measuring.Abort()) {
            errors.Push({ScpiCode::SettingsConflict, "the headless log holds the measuring loop"});
        }
        return Outcome{};
    case MeterCommand::SetDataFormat: {
        // The result is the index in the list: 0 and 1 are the ASCII spellings, 2 is REAL.
        // Reordering the list would break the comparisons below.
        const auto type = ChoiceParameter(parameter, {"ASC", "ASCII", "REAL"});
        const QByteArray length = sent.parameters.value(1);
        // For the length only a match counts, not its index, which is 0 here. A missing length
        // takes the type's default: REAL alone gives Real64, REAL,32 gives Real32, and ASC,8
        // matches no branch and is refused.
        if (type && *type < 2 && (length.isEmpty() || ChoiceParameter(length, {"0"}))) {
            client.format.type = ScpiDataFormat::Type::Ascii;
        } else if (type && *type == 2 && (length.isEmpty() || ChoiceParameter(length, {"64"}))) {
            client.format.type = ScpiDataFormat::Type::Real64;
        } else if (type && *type == 2 && ChoiceParameter(length, {"32"})) {
            client.format.type = ScpiDataFormat::Type::Real32;
        } else {
            errors.Push({ScpiCode::IllegalParameterValue, parameter + ',' + length});
        }
        return Outcome{};
    }
    case MeterCommand::DataFormat:
        return Outcome{client.format.Name()};
    case MeterCommand::SetByteOrder:
        if (const auto order = ChoiceParameter(parameter, {"NORM", "NORMAL", "SWAP", "SWAPPED"})) {
            // Indexes 0 and 1 are the two spellings of NORMAL, 2 and 3 those of SWAPPED.
            client.format.swapped = *order >= 2;
        } else {
            errors.Push({ScpiCode::IllegalParameterValue, parameter});
        }
        return Outcome{};
    case MeterCommand::ByteOrder:
        return Outcome{QByteArray(client.format.swapped ? "SWAP" : "NORM")};
    default:
        return std::nullopt;
    }
}

// Works like RunMeasuring for the trigger commands: an empty optional for a command that is not
// its own, errors through the queue.
std::optional<RemoteInstrument::Outcome> RemoteInstrument::RunTrigger(MeterCommand command,
                                                                      const ScpiCommand& sent,
                                                                      ScpiReplyTarget& target) {
    ClientMeasurement& measurement = target.Client().measurement;
    ScpiErrorQueue& errors = target.Errors();
    const QByteArray parameter = sent.parameters.value(0);
    // Both trigger commands need an INIT that still waits. Trigger itself does not check this.
    const bool armed = measurement.CurrentPhase() == ClientMeasurement::Phase::WaitingForTrigger;
    switch (command) {
    case MeterCommand::SetTriggerSource:
        if (const auto source = ChoiceParameter(parameter, {"IMM", "IMMEDIATE", "BUS", "HOLD"})) {
            // Runs parallel to the list of choices above, so both must change together: IMMEDIATE
            // is index 1 and BUS index 2.
            constexpr ClientMeasurement::Source Sources[] = {
                ClientMeasurement::Source::Immediate, ClientMeasurement::Source::Immediate,
                ClientMeasurement::Source::Bus, ClientMeasurement::Source::Hold};
            // Takes effect on an INIT that already waits, but does not trigger it. If it was armed
            // under BUS and the source becomes HOLD, *TRG is refused from then on while TriggerNow
            // still starts it.
            measurement.source = Sources[*source];
        } else {
            errors.Push({ScpiCode::IllegalParameterValue, parameter});
        }
        return Outcome{};
    case MeterCommand::TriggerSource:
        return Outcome{QByteArray(SourceName(measurement.source))};
    case MeterCommand::SetTriggerCount:
        if (const auto count = IntegerArgument(parameter, CountLimits, errors)) {
            measurement.count = *count;
        }
        return Outcome{};
    case MeterCommand::TriggerCount:
        // Without a parameter this is the current count, with MIN, MAX or DEF the limit. Anything
        // else has its error queued by QueriedValue and gets no answer.
        if (const auto count =
                QueriedValue(sent.parameters, measurement.count, CountLimits, errors)) {
            return Outcome{QByteArray::number(static_cast<int>(*count))};
        }
        return Outcome{};
    case MeterCommand::BusTrigger:
        // *TRG counts only with the source BUS; under HOLD it is ignored even though an INIT
        // waits.
        if (armed && measurement.source == ClientMeasurement::Source::Bus) {
            Trigger(target);
        } else {
            errors.Push({ScpiCode::TriggerIgnored, "no INIT waits for *TRG"});
        }
        return Outcome{};
    case MeterCommand::TriggerNow:
        // Starts a waiting INIT whatever its source, which makes it the way to trigger under HOLD.
        if (armed) {
            Trigger(target);
        } else {
            errors.Push({ScpiCode::TriggerIgnored, "no INIT waits for a trigger"});
        }
        return Outcome{};
    default:
        return std::nullopt;
    }
}

// Both parameters are checked before anything changes, so a bad one leaves the running measurement
// and the configuration alone. With 10,7 the level is fine, but 7 exceeds the highest resolution
// of 4: the error is queued and false returned.
bool RemoteInstrument::Configure(const ScpiCommand& sent, ScpiReplyTarget& target) {
    ScpiClientState& client = target.Client();
    ScpiErrorQueue& errors = target.Errors();
    QByteArray expected = "DEF";
    QByteArray resolution = "DEF";
    const QByteArray expectedText = sent.parameters.value(0);
    // A missing level and DEF mean the same and are kept as the word DEF.
    if (!expectedText.isEmpty() && !ChoiceParameter(expectedText, {"DEF", "DEFAULT"})) {
        const auto level = NumberArgument(expectedText, ScpiUnit::Power, ExpectedLimits, errors);
        if (!level) {
            return false;
        }
        expected = AsciiNumber(*level);
    }
    const QByteArray resolutionText = sent.parameters.value(1);
    if (!resolutionText.isEmpty() && !ChoiceParameter(resolutionText, {"DEF", "DEFAULT"})) {
        const auto digits = IntegerArgument(resolutionText, ResolutionLimits, errors);
        if (!digits) {
            return false;
        }
        resolution = QByteArray::number(*digits);
    }
    // A new configuration drops the client's measurement and puts its trigger system back to IMM
    // with a count of 1. The `continuous` flag is not touched.
    parts_.measuring.Cancel(&target);
    client.measurement.Discard();
    client.measurement.source = ClientMeasurement::Source::Immediate;
    client.measurement.count = 1;
    SyncOperation(client);
    // Kept in the form CONF? gives back: DEF,3 is stored as DEF,3 and no parameters as DEF,DEF.
    client.configuration = expected + ',' + resolution;
    return true;
}

// Read when a request is made, and handed over with it as a plain number.
int RemoteInstrument::ConversionsPerMeasurement() const {
    return averaging_ ? parts_.measuring.Options().AverageCount() : 1;
}

// Arms an idle client and, with the source IMM, triggers it in the same call. True means only that
// the INIT was accepted: the measurement may still be waiting, running or already over. `fresh` is
// set for READ? and MEAS?, clear for INIT.
bool RemoteInstrument::Initiate(ScpiReplyTarget& target, bool fresh) {
    ScpiClientState& client = target.Client();
    if (client.measurement.CurrentPhase() != ClientMeasurement::Phase::Idle) {
        target.Errors().Push({ScpiCode::InitIgnored, "a measurement is already initiated"});
        return false;
    }
    // Cancelling also ends an open stream, so READ? gets a measurement begun after it. A plain
    // INIT keeps the stream and may be served from what has gathered.
    if (fresh) {
        parts_.measuring.Cancel(&target);
        client.measurement.Discard();
    }
    // The loss is reported but does not refuse the INIT, which goes on with what is left.
    if (const qint64 dropped = client.measurement.TakeDropped(); dropped > 0) {
        target.Errors().Push({ScpiCode::QueueOverflow,
                              QByteArray::number(dropped) +
                                  " measurements of the stream dropped: the client fell behind"});
    }
    // Arm comes before Trigger even for IMM, so each measurement passes through the waiting phase
    // and the register shows it.
    client.measurement.Arm();
    SyncOperation(client);
    if (client.measurement.source == ClientMeasurement::Source::Immediate) {
        Trigger(target);
    }
    return true;
}

// Starts an armed measurement, which callers must make sure of. It ends at once if the meter is
// held or enough measurements already wait; otherwise results come from the open stream or from a
// new request.
void RemoteInstrument::Trigger(ScpiReplyTarget& target) {
    ScpiClientState& client = target.Client();
    ClientMeasurement& measurement = client.measurement;
    measurement.Start();
    SyncOperation(client);
    // Refused at once: the dialog that holds the meter may stay open for minutes.
    if (!parts_.state.MeterHeldBy.isEmpty()) {
        // A stream's request too: the stream ends here.
        parts_.measuring.Cancel(&target);
        RemoteMeasuring::Result held;
        // No level is set in this result. The holder's name goes with it, so that a later FETC?
        // can say who has the meter.
        held.range = parts_.state.SelectedRange;
        held.heldBy = parts_.state.MeterHeldBy;
        held.ended = true;
        measurement.Add(held);
        client.status.questionable.SetCondition(ClientMeasurement::QuestionableBits(held));
        // Finish must come before Ended, which copies the phase to the register and releases
        // whatever waits for the end.
        measurement.Finish();
        Ended(target);
        return;
    }
    if (measurement.Complete()) {
        // A stream's buffer made of the measurements that waited for this INIT.
        measurement.Finish();
        Ended(target);
        return;
    }
    // The stream's request is still open and its callback fills this measurement too. A second
    // request would deliver twice.
    if (measurement.Streaming()) {
        return;
    }
    // A stream needs the client's own wish, the source IMM and a loop asked to run on. With BUS or
    // HOLD each trigger makes a request of its own for `count` measurements.
    const bool stream = measurement.continuous &&
                        measurement.source == ClientMeasurement::Source::Immediate &&
                        parts_.measuring.ContinuousAsked();
    if (stream) {
        measurement.OpenStream();
    }
    // The callback runs once for each result and ends the measurement when Add reports it
    // complete. In a stream it goes on after that, and what it adds then waits for the next INIT.
    // It holds a reference to the target, so the request must be cancelled before the target goes
    // away.
    parts_.measuring.Request(
        &target, ConversionsPerMeasurement(),
        [this, &target](const RemoteMeasuring::Result& result) {
            ScpiClientState& state = target.Client();
            const bool complete = state.measurement.Add(result);
            state.status.questionable.SetCondition(ClientMeasurement::QuestionableBits(result));
            if (complete) {
                state.measurement.Finish();
                Ended(target);
            }
        },
        stream ? RemoteMeasuring::Unending : measurement.count);
}

void RemoteInstrument::Ended(ScpiReplyTarget& target) {
    ScpiClientState& client = target.Client();
    SyncOperation(client);
    if (client.measurement.whenEnded) {
        const std::function<void()> waiting = std::move(client.measurement.whenEnded);
        client.measurement.whenEnded = nullptr;
        waiting();
    }
}

RemoteInstrument::Outcome
RemoteInstrument::WhenMeasured(ScpiReplyTarget& target,
                               std::function<std::optional<QByteArray>()> answer) {
    ClientMeasurement& measurement = target.Client().measurement;
    if (measurement.CurrentPhase() != ClientMeasurement::Phase::Measuring) {
        return {answer()};
    }
    // After whatever already waits for it (an *OPC owed).
    measurement.whenEnded = [&target, answer = std::move(answer),
                             before = std::move(measurement.whenEnded)] {
        if (before) {
            before();
        }
        target.Finish(answer());
    };
    return {std::nullopt, true};
}

// Tells the two reasons for a missing level apart: somebody else holds the meter, or the meter
// gave nothing.
void RemoteInstrument::PushNoLevel(ScpiReplyTarget& target) const {
    const ClientMeasurement& measurement = target.Client().measurement;
    if (!measurement.HeldBy().isEmpty()) {
        target.Errors().Push(
            {ScpiCode::InitIgnored, "the meter is in use by " + measurement.HeldBy().toUtf8()});
    } else {
        target.Errors().Push({ScpiCode::DataStale, "no reading from the meter"});
    }
}

// Looks first at the client's own measurement, then at the running loop's newest reading. Each
// path returns a number, with an error queued beside it when there is no level.
QByteArray RemoteInstrument::FetchReply(ScpiReplyTarget& target) {
    ScpiClientState& client = target.Client();
    const ClientMeasurement& measurement = client.measurement;
    if (measurement.CurrentPhase() == ClientMeasurement::Phase::WaitingForTrigger) {
        target.Errors().Push({ScpiCode::DataStale, "the measurement waits for its trigger"});
        return NotANumber;
    }
    if (measurement.HasLevels()) {
        // A measurement can have ended before its first level, and back() on an empty list would
        // be undefined.
        if (measurement.Entries().empty()) {
            PushNoLevel(target);
            return NotANumber;
        }
        // Only the last of the measurements is answered: with a count of 5, the fifth. The
        // questionable register is set to match that one, not whichever result arrived last.
        const ClientMeasurement::Entry& newest = measurement.Entries().back();
        client.status.questionable.SetCondition(newest.questionable);
        if (std::isnan(newest.levelDbm)) {
            target.Errors().Push({ScpiCode::DataStale, "no level for the meter's count"});
        }
        return AsciiNumber(Presented(newest.levelDbm, newest.range,
                                     static_cast<double>(newest.frequencyHz), client));
    }
    // Without a measurement of its own, while the loop runs: its newest reading, as measured.
    const std::optional<Reading>& last = parts_.measuring.LastReading();
    // A reading left over from a loop that has stopped is not used.
    if (parts_.measuring.Running() && last && last->Measured()) {
        RemoteMeasuring::Result result{static_cast<double>(*last->levelDbm),
                                       last->range,
                                       last->flag,
                                       last->outsideCalibration,
                                       {}};
        client.status.questionable.SetCondition(ClientMeasurement::QuestionableBits(result));
        return AsciiNumber(Presented(*result.levelDbm, last->range, last->frequencyHz, client));
    }
    target.Errors().Push({ScpiCode::DataStale, "no measurement since INIT"});
    return NotANumber;
}

// NaN stands for no uncertainty throughout, whether there is no measurement or the entry has none,
// so one check at the end queues the error for both.
QByteArray RemoteInstrument::UncertaintyReply(ScpiReplyTarget& target) {
    const ClientMeasurement& measurement = target.Client().measurement;
    double uncertaintyDb = std::numeric_limits<double>::quiet_NaN();
    if (measurement.HasLevels() && !measurement.Entries().empty()) {
        uncertaintyDb = static_cast<double>(measurement.Entries().back().uncertaintyDb);
    } else if (const std::optional<Reading>& last = parts_.measuring.LastReading();
               !measurement.HasLevels() &&
               measurement.CurrentPhase() == ClientMeasurement::Phase::Idle &&
               parts_.measuring.Running() && last && last->Measured() && last->uncertaintyDb) {
        uncertaintyDb = static_cast<double>(*last->uncertaintyDb);
    }
    if (std::isnan(uncertaintyDb)) {
        target.Errors().Push({ScpiCode::DataStale, "no uncertainty for the last measurement"});
    }
    return AsciiNumber(uncertaintyDb);
}

// False means there is nothing to list, true that the entries may be sent. A measurement that
// ended early queues its error and still returns true, so 3 levels out of 10 are answered as 3.
bool RemoteInstrument::ArrayAvailable(ScpiReplyTarget& target) {
    const ClientMeasurement& measurement = target.Client().measurement;
    if (!measurement.HasLevels()) {
        target.Errors().Push(
            {ScpiCode::DataStale, measurement.CurrentPhase() == ClientMeasurement::Phase::Idle
                                      ? "no measurement since INIT"
                                      : "the measurement waits for its trigger"});
        return false;
    }
    if (measurement.EndedEarly()) {
        PushNoLevel(target);
    }
    return true;
}

QByteArray RemoteInstrument::FetchArrayReply(ScpiReplyTarget& target) {
    ScpiClientState& client = target.Client();
    if (!ArrayAvailable(target)) {
        // An empty list still goes through the formatter, so the answer keeps the client's data
        // format.
        return FormattedValues({}, client.format);
    }
    std::vector<double> values;
    values.reserve(client.measurement.Entries().size());
    for (const ClientMeasurement::Entry& entry : client.measurement.Entries()) {
        values.push_back(
            Presented(entry.levelDbm, entry.range, static_cast<double>(entry.frequencyHz), client));
    }
    return FormattedValues(values, client.format);
}

// Walks the entries in the same order as FetchArrayReply, so the n-th number belongs to the n-th
// level as long as the entries stay the same between the two queries.
QByteArray RemoteInstrument::FetchSequenceReply(ScpiReplyTarget& target) {
    ScpiClientState& client = target.Client();
    std::vector<quint32> numbers;
    if (ArrayAvailable(target)) {
        numbers.reserve(client.measurement.Entries().size());
        for (const ClientMeasurement::Entry& entry : client.measurement.Entries()) {
            numbers.push_back(entry.sequence);
        }
    }
    return FormattedCounts(numbers, client.format);
}
