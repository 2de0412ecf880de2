#pragma once

#include "remote/RemoteMeasuring.h"

#include <QtGlobal>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

// One client's trigger system and what its measurement collected: INIT arms it, the trigger (at
// once, *TRG or TRIG) starts it, and it holds TRIG:COUN levels once complete. FETC? and
// FETC:ARR? read them until the next INIT, ABOR, CONF or *RST.
//
// A stream (INIT with continuous measuring on, as the client asked for it) keeps measuring after
// its buffer is complete: the measurements that follow wait for the next INIT, whose buffer begins
// with them, so buffer after buffer holds every measurement of the loop once. Each measurement
// carries the number of its first reading among the loop's readings, counted from 0 at the first
// reading of the stream (or of the single measurement's buffer): with one reading per
// measurement, 0, 1, 2, ... across buffers when none was dropped or repeated.
class ClientMeasurement {
public:
    enum class Source { Immediate, Bus, Hold };
    enum class Phase { Idle, WaitingForTrigger, Measuring };

    // One measurement: its level in dBm without offset (NaN when it has none), the frequency
    // it was corrected for, its uncertainty in dB (NaN when not known), its number, the range it
    // was read on, and its questionable status bits.
    struct Entry {
        double levelDbm = 0.0;
        float frequencyHz = 0.0f;
        float uncertaintyDb = 0.0f;
        quint32 sequence = 0;
        qint16 questionable = 0;
        qint8 range = 0;
    };

    static constexpr int MaxCount = 1000000;

    Source source = Source::Immediate;
    int count = 1;
    // INIT:CONT ON came from this client: its INITs stream while continuous measuring lasts.
    bool continuous = false;

    Phase CurrentPhase() const { return phase_; }
    // INIT: the old levels go; the trigger is awaited.
    void Arm();
    // The trigger came: `count` measurements follow, the stream's waiting ones first.
    void Start();
    // The request about to be made runs on past `count`: a stream.
    void OpenStream();
    // A stream's request is running (its buffer may be complete).
    bool Streaming() const { return stream_ == Stream::Open; }
    // The running measurement has all it gets: `count` levels, or the stream's end.
    bool Complete() const;
    // One measurement of the request, or its end without one. True when it completes the
    // measurement.
    bool Add(const RemoteMeasuring::Result& result);
    // Measurements a stream could not keep for the next INIT (the client fell MaxCount behind)
    // since last asked; their numbers are missing.
    qint64 TakeDropped();
    // The request has ended (its last measurement, or ended early).
    void Finish();
    // ABOR, CONF, *RST: nothing runs and nothing may be fetched.
    void Discard();

    // The levels of the last completed measurement (fewer than asked when it ended early).
    bool HasLevels() const { return phase_ == Phase::Idle && valid_; }
    const std::vector<Entry>& Entries() const { return entries_; }
    // The measurement ended before all its levels came; why, when a dialog held the meter.
    bool EndedEarly() const { return endedEarly_; }
    const QString& HeldBy() const { return heldBy_; }

    // Run once when the running measurement ends: a command waiting for it.
    std::function<void()> whenEnded;
    // *OPC came while it ran: the operation-complete event is owed.
    bool operationCompleteOwed = false;

    static int QuestionableBits(const RemoteMeasuring::Result& result);

private:
    enum class Stream { None, Open, Ended };

    Phase phase_ = Phase::Idle;
    std::vector<Entry> entries_;
    // A stream's measurements since its buffer was complete, oldest first.
    std::deque<Entry> following_;
    Stream stream_ = Stream::None;
    // Why the stream ended, when a dialog held the meter.
    QString streamHeldBy_;
    // The loop's number of the first reading numbered 0.
    std::optional<quint64> origin_;
    qint64 dropped_ = 0;
    bool valid_ = false;
    bool endedEarly_ = false;
    QString heldBy_;
};
