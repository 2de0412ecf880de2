#pragma once

#include "remote/RemoteMeasuring.h"

#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

// One client's trigger system and what its measurement collected: INIT arms it, the trigger (at
// once, *TRG or TRIG) starts it, and it holds TRIG:COUN levels once complete. FETC? and
// FETC:ARR? read them until the next INIT, ABOR, CONF or *RST.
class ClientMeasurement {
public:
    enum class Source { Immediate, Bus, Hold };
    enum class Phase { Idle, WaitingForTrigger, Measuring };

    // One measurement: its level in dBm without offset (NaN when it has none), the frequency
    // it was corrected for, its uncertainty in dB (NaN when not known), the range it was read on,
    // and its questionable status bits.
    struct Entry {
        double levelDbm = 0.0;
        float frequencyHz = 0.0f;
        float uncertaintyDb = 0.0f;
        qint8 range = 0;
        qint16 questionable = 0;
    };

    static constexpr int MaxCount = 1000000;

    Source source = Source::Immediate;
    int count = 1;

    Phase CurrentPhase() const { return phase_; }
    // INIT: the old levels go; the trigger is awaited.
    void Arm();
    // The trigger came: `expected` measurements follow.
    void Start();
    // One measurement of the request, or its end without one.
    void Add(const RemoteMeasuring::Result& result);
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
    Phase phase_ = Phase::Idle;
    std::vector<Entry> entries_;
    bool valid_ = false;
    bool endedEarly_ = false;
    QString heldBy_;
};
