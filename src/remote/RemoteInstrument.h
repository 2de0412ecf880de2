#pragma once

#include "measure/LevelPresentation.h"
#include "ports/MainView.h"
#include "ports/Prompts.h"
#include "remote/RemoteMeasuring.h"
#include "remote/ScpiCommands.h"
#include "remote/ScpiParser.h"
#include "remote/ScpiReplyTarget.h"
#include "state/SettingsStore.h"
#include "state/SharedState.h"

#include <QObject>

// The parts of the program a remote command reaches: the same ones the window's controls use, so
// a remote change and a click see one state.
struct InstrumentParts {
    SharedState& state;
    SettingsStore& store;
    MainView& view;
    Prompts& prompts;
    LevelPresentation& presentation;
    RemoteMeasuring& measuring;
};

// Executes the power meter's commands. None of them touches a file by name or runs anything.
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
    // Drops whatever `target` is waiting for.
    void Cancel(ScpiReplyTarget& target) { parts_.measuring.Cancel(&target); }

    // A command runs (a message box of the window may be open inside it): other clients' commands
    // and the removal of clients wait for `idle`.
    bool Busy() const { return executing_ > 0; }

    const ScpiParser& Parser() const { return parser_; }

    // SCPI's value for a number that is not there, sent when a reading failed.
    static const QByteArray NotANumber;

signals:
    void idle();

private:
    Outcome Run(MeterCommand command, const ScpiCommand& sent, ScpiReplyTarget& target);
    Outcome Measure(int conversions, bool answer, ScpiReplyTarget& target);
    // A measurement (dBm, no offset) as the client asked for it: offset, then relative dB or the
    // unit; NotANumber with -230 queued when there is none. Its range flag sets the client's
    // questionable condition.
    QByteArray LevelReply(const RemoteMeasuring::Result& result, ScpiReplyTarget& target) const;
    // Why a measurement has no level, queued as the client's error.
    static void PushNoLevel(const RemoteMeasuring::Result& result, ScpiReplyTarget& target);
    // What FETCh? answers: the newest completed measurement, or the loop's newest reading.
    RemoteMeasuring::Result Fetched() const;
    // The level last shown, offset applied.
    std::optional<double> ShownLevelDbm() const;
    void Reset();
    // SENS:CORR:RLOS:SOUR|SENS: a return loss in dB, 0 for none entered.
    void SetReturnLoss(bool source, const QByteArray& parameter, ScpiErrorQueue& errors);

    InstrumentParts parts_;
    ScpiParser parser_;
    std::optional<RemoteMeasuring::Result> measured_;
    int executing_ = 0;
};
