#include "remote/ScpiSession.h"

#include "remote/ScpiParameters.h"

// authenticated_ reads the member token_, not the moved-from parameter, so token_ must stay
// declared before it.
ScpiSession::ScpiSession(RemoteInstrument& instrument, Send send, std::optional<AccessToken> token,
                         QObject* parent)
    : QObject(parent), instrument_(instrument), send_(std::move(send)), token_(std::move(token)),
      authenticated_(!token_) {
    connect(&instrument_, &RemoteInstrument::idle, this, [this] {
        if (waitingForIdle_) {
            waitingForIdle_ = false;
            ScheduleDrain();
        }
    });
}

ScpiSession::~ScpiSession() {
    instrument_.Cancel(*this);
}

bool ScpiSession::Waiting() const {
    return waiting_ || client_.measurement.CurrentPhase() == ClientMeasurement::Phase::Measuring;
}

void ScpiSession::SetOutputFull(bool full) {
    outputFull_ = full;
    if (!full) {
        ScheduleDrain();
    }
}

void ScpiSession::Close() {
    closed_ = true;
    queue_.clear();
    response_.clear();
    answered_ = false;
    instrument_.Cancel(*this);
}

void ScpiSession::Receive(QByteArrayView bytes) {
    while (!closed_ && !abusive_) {
        const std::optional<ScpiLineReader::Piece> piece = lines_.Next(bytes);
        if (!piece) {
            break;
        }
        if (piece->overrun) {
            // Queued like the commands, so SYST:ERR? reports errors in the order of the input.
            queue_.push_back(
                {ScpiError{ScpiCode::InputBufferOverrun,
                           "line longer than " + QByteArray::number(MaxLineBytes) + " bytes"},
                 true});
            Strike();
        } else {
            TakeLine(piece->line);
        }
    }
    abusive_ = abusive_ || lines_.Endless();
    ScheduleDrain();
}

void ScpiSession::TakeLine(QByteArrayView line) {
    const QList<ScpiParsed> parsed = instrument_.Parser().ParseLine(line);
    bool understood = false;
    for (const ScpiParsed& unit : parsed) {
        understood = understood || std::holds_alternative<ScpiCommand>(unit);
        queue_.push_back({unit, false});
    }
    if (!parsed.isEmpty()) {
        queue_.back().endsLine = true;
    }
    // One command that parses clears the count, even beside refused ones; a blank line leaves it
    // as it is.
    if (understood) {
        strikes_ = 0;
    } else if (!parsed.isEmpty()) {
        Strike();
    }
}

void ScpiSession::Strike() {
    // The 16th strike in a row sets the flag, and nothing sets it back.
    abusive_ = abusive_ || ++strikes_ >= StrikeLimit;
}

void ScpiSession::Answer(const QByteArray& reply) {
    // The flag and not the text decides on the separator: an empty answer followed by "1" gives
    // ";1".
    if (answered_) {
        response_ += ';';
    }
    response_ += reply;
    answered_ = true;
}

void ScpiSession::EndLine() {
    if (answered_ && !closed_) {
        response_ += '\n';
        send_(response_);
    }
    response_.clear();
    answered_ = false;
}

void ScpiSession::Finish(std::optional<QByteArray> reply) {
    waiting_ = false;
    if (reply) {
        Answer(*reply);
    }
    if (waitingEndsLine_) {
        EndLine();
    }
    // Called from inside a pass of the measuring loop: the commands behind run after it.
    ScheduleDrain();
}

void ScpiSession::ScheduleDrain() {
    // One pending call is enough however many callers ask: the flag holds until Drain starts.
    if (drainScheduled_ || queue_.empty() || closed_) {
        return;
    }
    drainScheduled_ = true;
    QMetaObject::invokeMethod(this, &ScpiSession::Drain, Qt::QueuedConnection);
}

void ScpiSession::Drain() {
    drainScheduled_ = false;
    if (draining_ || waiting_ || outputFull_) {
        return;
    }
    // Another client's command has a message box open: run after it.
    if (instrument_.Busy()) {
        waitingForIdle_ = true;
        return;
    }
    draining_ = true;
    // A few commands per event pass, so a long line of them never holds up the measuring loop.
    int ran = 0;
    // With 40 units queued and none of them waiting, this pass runs 32 and the ScheduleDrain below
    // leaves the other 8 to a later pass.
    while (!waiting_ && !outputFull_ && !closed_ && !queue_.empty() && ran++ < CommandsPerPass) {
        // Moved out first: a third wrong token closes the session, which clears queue_ while this
        // unit is still in use.
        const Unit next = std::move(queue_.front());
        queue_.pop_front();
        if (const auto* error = std::get_if<ScpiError>(&next.parsed)) {
            errors_.Push(*error);
        } else if (const ScpiCommand& command = std::get<ScpiCommand>(next.parsed);
                   Admit(command)) {
            const RemoteInstrument::Outcome outcome = instrument_.Execute(command, *this);
            if (outcome.reply) {
                Answer(*outcome.reply);
            }
            if (outcome.waiting) {
                waiting_ = true;
                // The end of the line is left to Finish, since the reply is still to come.
                waitingEndsLine_ = next.endsLine;
                continue;
            }
        }
        if (next.endsLine) {
            EndLine();
        }
    }
    draining_ = false;
    if (!waiting_) {
        ScheduleDrain();
    }
    if (AcceptsInput()) {
        emit readyForInput();
    }
}

bool ScpiSession::Admit(const ScpiCommand& command) {
    const auto which = static_cast<MeterCommand>(command.id);
    if (which == MeterCommand::Authenticate) {
        // False even for the right token, since the session has done all the work itself; Drain
        // still ends the line.
        Authenticate(command.parameters.value(0));
        return false;
    }
    if (authenticated_) {
        emit active();
        return true;
    }
    // The error queue stays readable, so a client can learn why it gets no answers.
    if (which == MeterCommand::NextError) {
        // Passes without active(), so reading errors before the token is sent does not count as
        // activity.
        return true;
    }
    errors_.Push({ScpiCode::CommandProtected, "send SYST:AUTH \"token\" first"});
    return false;
}

void ScpiSession::Authenticate(const QByteArray& parameter) {
    if (!token_) {
        // Nothing to check: a client that always sends its token works here too.
        return;
    }
    const std::optional<QByteArray> sent = StringParameter(parameter);
    if (!sent) {
        // Not even a try at the token: nothing to count.
        errors_.Push({ScpiCode::DataTypeError, "the token goes in quotes"});
        return;
    }
    if (token_->Matches(*sent)) {
        authenticated_ = true;
        emit active();
        return;
    }
    // The detail never echoes what was sent: it may be most of the token.
    errors_.Push({ScpiCode::CommandProtected, "wrong token"});
    ++wrongTokens_;
    if (wrongTokens_ >= MaxWrongTokens) {
        Close();
    }
    emit wrongToken(wrongTokens_);
}
