#pragma once

#include "calibration/SignalSource.h"
#include "remote/InstrumentResource.h"

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

#include <chrono>
#include <functional>
#include <memory>

// One connection to an outside SCPI instrument: command lines out, answer lines back. Every
// wait is bounded and runs pending events meanwhile (a nested event loop, never the socket's
// blocking waits), so a window stays alive and an instrument served from this same process
// answers. A call made from an event handler while another waits is refused rather than
// nested. It must not be deleted from inside one of its own waits.
//
// Every failure names the instrument, the command and what happened: "Generator
// TCPIP::127.0.0.1::5026::SOCKET: no answer to *OPC? within 5 s".
class ScpiInstrument {
public:
    // `role` starts its messages: "Generator", "Reference meter".
    ScpiInstrument(const QString& role, const InstrumentResource& resource);
    ~ScpiInstrument();
    ScpiInstrument(const ScpiInstrument&) = delete;
    ScpiInstrument& operator=(const ScpiInstrument&) = delete;

    static constexpr std::chrono::milliseconds DefaultConnectTimeout{3000};
    static constexpr std::chrono::milliseconds DefaultAnswerTimeout{5000};
    // A longer answer line is refused; no answer this program asks for comes near it.
    static constexpr qsizetype MaxAnswerBytes = 64 * 1024;

    // "Generator TCPIP::127.0.0.1::5026::SOCKET".
    const QString& Name() const { return name_; }
    void SetConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }
    // How long an answer, or a command's leaving, may take.
    void SetAnswerTimeout(std::chrono::milliseconds timeout) { answerTimeout_ = timeout; }
    std::chrono::milliseconds AnswerTimeout() const { return answerTimeout_; }

    // A fresh connection, replacing any earlier one.
    InstrumentStatus Connect();
    bool IsConnected() const;
    // Sends `command` and a LF, and waits until it has left.
    InstrumentStatus Write(const QByteArray& command);
    // Sends `command` and reads one answer line, without its LF and a CR before it. Input that
    // arrived before the command is dropped as stale. A query that times out or whose answer is
    // too long ends the connection: a late answer would be read as the next query's.
    InstrumentStatus Query(const QByteArray& command, QByteArray& answer);

    // A failure naming this instrument: "<name>: <what>".
    InstrumentStatus Failure(const QString& what) const;

private:
    enum class WaitEnd { Done, TimedOut, Closed };
    // Runs events until `done` holds, the connection ends or `timeout` passes.
    WaitEnd Wait(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Writes `command` and a LF and waits until it has left; the caller has entered.
    InstrumentStatus Send(const QByteArray& command);
    // Whether an answer line (or one too long) is in.
    bool AnswerIn() const;
    void TakeInput();
    // Refuses `command` while another call waits; otherwise marks this one as waiting.
    bool Enter(const QByteArray& command, InstrumentStatus& refused);
    void Leave() { waitingFor_.clear(); }

    const QString name_;
    const InstrumentResource resource_;
    std::unique_ptr<QTcpSocket> socket_;
    std::chrono::milliseconds connectTimeout_ = DefaultConnectTimeout;
    std::chrono::milliseconds answerTimeout_ = DefaultAnswerTimeout;
    // Input of the query waiting for its answer, at most one byte beyond MaxAnswerBytes.
    QByteArray input_;
    bool collecting_ = false;
    // The command a call is waiting on; empty when none is.
    QByteArray waitingFor_;
};
