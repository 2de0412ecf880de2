#pragma once

#include "remote/AccessToken.h"
#include "remote/RemoteInstrument.h"
#include "remote/ScpiErrorQueue.h"
#include "remote/ScpiLineReader.h"
#include "remote/ScpiParser.h"
#include "remote/ScpiReplyTarget.h"

#include <QByteArray>
#include <QObject>

#include <deque>
#include <functional>
#include <optional>

// One client's conversation, without the socket: bytes in, lines cut at LF (a CR before it
// dropped), commands run in order, answers out through `send`. The answers to one line's queries
// go out as one response message, joined by ';' and ended by LF, once the line has run. A
// command that waits for readings holds back the ones behind it, so answers keep the order of
// the questions.
//
// What the session takes is bounded: a line longer than MaxLineBytes is dropped with -363; once
// a client goes on sending what no instrument understands (StrikeLimit refused lines in a row,
// or an endless line) the session turns Abusive and its connection should be closed.
//
// With a token, the session runs nothing but SYST:AUTH and SYST:ERR? until the client has sent
// it: every other command queues -203, a query among them unanswered. A wrong token queues -203
// too; after MaxWrongTokens of them the session closes itself.
class ScpiSession : public QObject, public ScpiReplyTarget {
    Q_OBJECT
public:
    using Send = std::function<void(const QByteArray& line)>;

    ScpiSession(RemoteInstrument& instrument, Send send,
                std::optional<AccessToken> token = std::nullopt, QObject* parent = nullptr);
    ~ScpiSession() override;

    void Receive(QByteArrayView bytes);
    // False while enough commands wait: the caller leaves further input unread.
    bool AcceptsInput() const { return queue_.size() < MaxQueuedCommands && !closed_; }
    bool Abusive() const { return abusive_; }
    // No token is asked for, or the client has sent it.
    bool Authenticated() const { return authenticated_; }
    // A command of this client waits for readings, or its measurement runs.
    bool Waiting() const;
    // The client has not taken its earlier answers: commands wait until it has.
    void SetOutputFull(bool full);
    // The connection is going: nothing more runs or is sent.
    void Close();

    ScpiErrorQueue& Errors() override { return errors_; }
    ScpiClientState& Client() override { return client_; }
    bool MessageAvailable() const override { return answered_; }
    void Finish(std::optional<QByteArray> reply) override;

    static constexpr qsizetype MaxLineBytes = ScpiLineReader::MaxLineBytes;
    // An overlong line is discarded up to its end; past this much it is no client's mistake.
    static constexpr qsizetype MaxDiscardBytes = ScpiLineReader::MaxDiscardBytes;
    static constexpr int StrikeLimit = 16;
    static constexpr std::size_t MaxQueuedCommands = 64;
    static constexpr int CommandsPerPass = 32;
    static constexpr int MaxWrongTokens = 3;

signals:
    // The queue has room again.
    void readyForInput();
    // A command of the authenticated client ran: it is not idle.
    void active();
    // A SYST:AUTH with the wrong token, the `attempts`th; at MaxWrongTokens the session has closed.
    void wrongToken(int attempts);

private:
    // A parsed command, or an error to queue; the last of its line sends the line's answers.
    struct Unit {
        ScpiParsed parsed;
        bool endsLine = false;
    };

    void TakeLine(QByteArrayView line);
    void Answer(const QByteArray& reply);
    void EndLine();
    void Strike();
    void ScheduleDrain();
    void Drain();
    // Whether `command` goes on to the instrument: SYST:AUTH and the gate are the session's own.
    bool Admit(const ScpiCommand& command);
    void Authenticate(const QByteArray& parameter);

    RemoteInstrument& instrument_;
    Send send_;
    std::optional<AccessToken> token_;
    bool authenticated_;
    int wrongTokens_ = 0;
    ScpiErrorQueue errors_;
    ScpiClientState client_;
    // The answers of the line running, joined; an answer may be empty (an empty array).
    QByteArray response_;
    bool answered_ = false;
    ScpiLineReader lines_;
    int strikes_ = 0;
    bool abusive_ = false;
    std::deque<Unit> queue_;
    bool waiting_ = false;
    // The waiting command is its line's last.
    bool waitingEndsLine_ = false;
    bool outputFull_ = false;
    bool draining_ = false;
    bool drainScheduled_ = false;
    bool waitingForIdle_ = false;
    bool closed_ = false;
};
