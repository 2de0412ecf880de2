#pragma once

#include "measure/EnvelopeWatch.h"
#include "measure/LevelPresentation.h"
#include "meter/MeterLink.h"
#include "ports/MainView.h"
#include "ports/Prompts.h"
#include "remote/RemoteMeasuring.h"
#include "remote/ScpiChannelTarget.h"
#include "remote/ScpiCommands.h"
#include "remote/ScpiParser.h"
#include "remote/ScpiReplyTarget.h"
#include "state/SettingsStore.h"
#include "state/SharedState.h"

#include "measure/CouplerMath.h"

#include <QObject>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The parts of the program a remote command reaches: the same ones the window's controls use, so
// a remote change and a click see one state.
struct InstrumentParts {
    SharedState& state;
    SettingsStore& store;
    MainView& view;
    Prompts& prompts;
    LevelPresentation& presentation;
    RemoteMeasuring& measuring;
    // For *TST? only: every reading otherwise comes from the measuring loop.
    MeterLink& link;
};

// Executes the power meter's commands. None of them touches a file by name or runs anything.
//
// Each client has its own trigger system, measurement, answer format and status registers
// (ScpiClientState); the meter's settings (range, offsets, averaging, speed, frequency,
// calibration) are shared with every client and the window. INIT starts a client's measurement
// and returns at once: *OPC?, *WAI, FETC? and FETC:ARR? wait for it to end, READ? and MEAS? start
// one and wait.
//
// With several meters, this instrument is channel 1 and each further meter's instrument a channel
// of its own (AddChannel): a command with a channel suffix (SENS2:FREQ, MEAS2?, FETC2?) goes to
// that channel's instrument, where the client has a trigger system and measurement apart from
// its own on channel 1; the error queue, the status byte and the answers stay the client's one.
// A channel with no meter is -241. CALC:MATH reads the line on a directional coupler from the
// client's measurements of channel 1 (forward port) and channel 2 (reflected port):
//   CALC:MATH:COUP1|COUP2 <dB>, and ?    the forward and reflected ports' coupling factors
//   CALC:MATH:RAT?                       channel 2's level less channel 1's, dB
//   CALC:MATH:FORW?, :REFL?              the line's forward and reflected power, dBm
//   CALC:MATH:RLOS?, :GAMM?, :SWR?       return loss (dB), |Γ|, SWR
//   CALC:MATH:MLOS?, :NET?               mismatch loss (dB), forward less reflected power (W)
// each from the newest completed level of both measurements, offsets and losses applied; 9.91E+37
// with -230 when either has none. A reflection reading at or above the forward power has no
// finite SWR or mismatch loss: they are answered as SCPI's infinity, 9.9E+37.
class RemoteInstrument : public QObject {
    Q_OBJECT
public:
    explicit RemoteInstrument(const InstrumentParts& parts, QObject* parent = nullptr);

    struct Outcome {
        // The answer to a query that has one now.
        std::optional<QByteArray> reply;
        // The command waits for readings; the target's Finish ends it.
        bool waiting = false;
    };
    Outcome Execute(const ScpiCommand& command, ScpiReplyTarget& target);
    // Drops whatever `target` is waiting for, on every channel.
    void Cancel(ScpiReplyTarget& target);

    // The instrument of the next channel (2, then 3...), another meter's; it outlives this one's
    // clients.
    void AddChannel(RemoteInstrument& channel);
    // Before the channels go while clients remain: what the clients wait for on them is dropped,
    // and commands with a channel suffix find no meter again.
    void DetachChannels();
    std::size_t ChannelCount() const { return 1 + channels_.size(); }
    // The newest level of the client's completed measurement, in dBm with the offset and the
    // losses at its frequency; empty when there is none, or it has no level.
    std::optional<double> MeasuredDbm(ScpiReplyTarget& target) const;

    // A command runs (a message box of the window may be open inside it): other clients' commands
    // and the removal of clients wait for `idle`.
    bool Busy() const;

    const ScpiParser& Parser() const { return parser_; }

    // SCPI's value for a number that is not there, sent when a reading failed.
    static const QByteArray NotANumber;

    // *TST?'s answer bits; 0 is a pass.
    static constexpr int SelfTestNotConnected = 1;
    static constexpr int SelfTestNoEcho = 2;
    static constexpr int SelfTestNoConversion = 4;
    static constexpr int SelfTestMeterHeld = 8;

signals:
    void idle();

private:
    Outcome Run(MeterCommand command, const ScpiCommand& sent, ScpiReplyTarget& target);
    // A command of another channel, on that channel's instrument.
    Outcome RunOnChannel(const ScpiCommand& sent, ScpiReplyTarget& target);
    // The client as channel `index` of channels_ sees it.
    ScpiChannelTarget& TargetOn(std::size_t index, ScpiReplyTarget& target);
    std::optional<Outcome> RunMath(MeterCommand command, const ScpiCommand& sent,
                                   ScpiReplyTarget& target);
    // The groups of commands; each gives nothing for a command not its own.
    std::optional<Outcome> RunCommon(MeterCommand command, const ScpiCommand& sent,
                                     ScpiReplyTarget& target);
    std::optional<Outcome> RunStatus(MeterCommand command, const ScpiCommand& sent,
                                     ScpiReplyTarget& target);
    std::optional<Outcome> RunMeasuring(MeterCommand command, const ScpiCommand& sent,
                                        ScpiReplyTarget& target);
    std::optional<Outcome> RunTrigger(MeterCommand command, const ScpiCommand& sent,
                                      ScpiReplyTarget& target);
    std::optional<Outcome> RunSensor(MeterCommand command, const ScpiCommand& sent,
                                     ScpiReplyTarget& target);
    std::optional<Outcome> RunPresentation(MeterCommand command, const ScpiCommand& sent,
                                           ScpiReplyTarget& target);
    std::optional<Outcome> RunLimits(MeterCommand command, const ScpiCommand& sent,
                                     ScpiReplyTarget& target);
    // CALCulate:ENVelope and CAPTure (RemoteEnvelopeCommands.cpp).
    std::optional<Outcome> RunEnvelope(MeterCommand command, const ScpiCommand& sent,
                                       ScpiReplyTarget& target);
    std::optional<Outcome> RunCapture(MeterCommand command, const ScpiCommand& sent,
                                      ScpiReplyTarget& target);
    // The envelope's window and the capture's settings as *RST leaves them; the capture idle.
    void ResetEnvelope();

    // INIT: arms the client's trigger system, and starts measuring at once for TRIG:SOUR IMM.
    // `fresh` (READ?, MEAS?) ends the client's stream first, so only new readings count. False
    // (error queued) when a measurement of the client is already armed or running.
    bool Initiate(ScpiReplyTarget& target, bool fresh);
    // The trigger: TRIG:COUN measurements from the loop's next readings.
    void Trigger(ScpiReplyTarget& target);
    // The client's measurement has ended: its waiting command and *OPC are told.
    void Ended(ScpiReplyTarget& target);
    // Runs `answer` now, or once the running measurement has ended.
    Outcome WhenMeasured(ScpiReplyTarget& target,
                         std::function<std::optional<QByteArray>()> answer);
    // The client's measurement on this channel or another that is still running; null when none
    // is. *OPC, *OPC? and *WAI wait for all of them, as for one instrument.
    ClientMeasurement* StillMeasuring(ScpiReplyTarget& target);
    // Runs `then` once no measurement of the client runs on any channel: now, or when the last
    // one ends.
    void AfterAllMeasured(ScpiReplyTarget& target, std::function<void()> then);
    // *OPC? and *WAI: `answer` now, or once every channel's measurement has ended.
    Outcome WhenAllMeasured(ScpiReplyTarget& target, std::optional<QByteArray> answer);
    // FETC?: the newest completed level; 9.91E+37 with its error when there is none.
    QByteArray FetchReply(ScpiReplyTarget& target);
    QByteArray FetchArrayReply(ScpiReplyTarget& target);
    // FETC:ARR:SEQ?: the numbers of the measurements FETC:ARR? answers.
    QByteArray FetchSequenceReply(ScpiReplyTarget& target);
    // The client's completed measurement can be fetched; if not, or when it ended early, why is
    // queued.
    bool ArrayAvailable(ScpiReplyTarget& target);
    // FETC:UNC?: the uncertainty of what FETC? answers; 9.91E+37 with -230 when not known.
    QByteArray UncertaintyReply(ScpiReplyTarget& target);
    // Why the measurement has no levels, queued.
    void PushNoLevel(ScpiReplyTarget& target) const;
    // CONF: the measurement's settings back to a single immediate one; false (error queued, nothing
    // changed) for a parameter it does not take.
    bool Configure(const ScpiCommand& sent, ScpiReplyTarget& target);
    int ConversionsPerMeasurement() const;
    // *TST?: the self-check's bits.
    int SelfTest();

    // A level (dBm, no offset) as the client asked for it: offset and the losses at its frequency,
    // then relative dB or the unit. NaN stays NaN.
    double Presented(double levelDbm, int range, double frequencyHz,
                     const ScpiClientState& client) const;
    // The unit the client's levels are answered in: its own choice while the window's unit
    // agrees, else the window's.
    AnswerUnit EffectiveUnit(const ScpiClientState& client) const;
    // CALC:LIM:UPP|LOW: a level in dBm, or DEF for no such limit.
    void SetLimit(bool upper, const QByteArray& parameter, ScpiErrorQueue& errors);
    // CALC:LIM:UPP?|LOW?: the limit, a MIN or MAX asked for, or 9.91E+37 for no such limit.
    std::optional<QByteArray> LimitReply(std::optional<double> limitDbm,
                                         const QList<QByteArray>& parameters,
                                         ScpiErrorQueue& errors) const;
    // CALC:LIM:FAIL?: the verdict on what FETC? would answer, offset and losses applied.
    bool LastMeasurementFailed(ScpiReplyTarget& target) const;
    // The level last shown, offset applied.
    std::optional<double> ShownLevelDbm() const;
    void Reset(ScpiReplyTarget& target);
    // SENS:CORR:RLOS:SOUR|SENS: a return loss in dB, 0 for none entered.
    void SetReturnLoss(bool source, const QByteArray& parameter, ScpiErrorQueue& errors);

    InstrumentParts parts_;
    ScpiParser parser_;
    // The envelope's figures and the burst capture, one for every client, on the loop's
    // readings; CAPT:ARM arms the capture with the settings the CAPT commands gave last.
    EnvelopeWatch envelope_;
    CaptureSetup captureSetup_;
    // SENS:AVER:STAT: a measurement averages SENS:AVER:COUN readings, or takes one.
    bool averaging_ = true;
    int executing_ = 0;
    // Channels 2 on.
    std::vector<RemoteInstrument*> channels_;
    std::map<std::pair<const ScpiReplyTarget*, std::size_t>, std::unique_ptr<ScpiChannelTarget>>
        channelTargets_;
    CouplerPorts coupler_;
};
