#pragma once

#include "remote/GeneratorCommands.h"
#include "remote/ScpiLineReader.h"
#include "remote/ScpiParser.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <optional>

// One client's conversation with the simulated signal generator, without the socket: bytes in,
// lines cut at LF (ScpiLineReader: a line longer than its limit is dropped with -363), every
// command run at once, and the answers to one line's queries sent as one response message,
// joined by ';' and ended by LF. A client that goes on sending what the generator does not
// understand (StrikeLimit refused lines in a row, or an endless line) turns Abusive: its
// connection should be closed.
class GeneratorSession {
public:
    using Send = std::function<void(const QByteArray& response)>;

    GeneratorSession(const ScpiParser& parser, SimulatedGenerator& generator, Send send);

    void Receive(QByteArrayView bytes);
    // One program message: its response without the LF, or nothing when it asks nothing.
    std::optional<QByteArray> RunLine(QByteArrayView line);

    bool Abusive() const { return abusive_; }
    GeneratorClientState& Client() { return client_; }

    static constexpr int StrikeLimit = 16;

private:
    void Strike();

    const ScpiParser& parser_;
    SimulatedGenerator& generator_;
    Send send_;
    GeneratorClientState client_;
    ScpiLineReader lines_;
    int strikes_ = 0;
    bool abusive_ = false;
};
