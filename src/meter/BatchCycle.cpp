// Fast mode: many conversion cycles per USB round trip.
#include "meter/BatchAnswer.h"
#include "meter/MeterLink.h"
#include "meter/Mpsse.h"

#include <algorithm>
#include <cstring>

namespace {
using namespace Mpsse;
constexpr auto CollectFailureText =
    "Get USB device queue status failed while waiting to read an ADC conversion.";
} // namespace

BatchOutcome MeterLink::TakeBatch(const BatchPlan& plan, std::span<uint16_t> counts, int inFlight) {
    BatchOutcome outcome;
    if (!plan.Fits() || counts.size() < static_cast<std::size_t>(plan.cycles)) {
        Halt(StatusColour::Red, QStringLiteral("The fast mode batch does not fit the link's "
                                               "buffers."));
        return outcome;
    }
    // One time limit for the whole call, as for one standard cycle.
    Deadline deadline(clock_, ReadingWaitMs);
    // Answers an earlier exchange left unread would land ahead of the first batch's. After one
    // that read everything the first call is the batch's write, as a standard cycle's is, so a
    // meter that has gone is reported alike at either speed.
    if (flights_.Count() == 0 && !c_.ReceiveQueueClear && !DropWaitingBytes(outcome)) {
        return outcome;
    }
    const int wanted = std::clamp(inFlight, 1, BatchesInFlight::Capacity);
    while (flights_.Count() < wanted) {
        if (!WriteBatch(plan, deadline, outcome)) {
            EndFlights(deadline, outcome);
            return outcome;
        }
    }
    return ReadOldestBatch(counts, deadline);
}

bool MeterLink::DrainBatches() {
    if (flights_.Count() == 0) {
        return true;
    }
    Deadline deadline(clock_, ReadingWaitMs);
    BatchOutcome drained;
    drained.status = ReadingStatus::Ok;
    EndFlights(deadline, drained);
    return drained.status != ReadingStatus::Failed;
}

BatchOutcome MeterLink::ReadOldestBatch(std::span<uint16_t> counts, Deadline& deadline) {
    BatchOutcome outcome;
    BatchInFlight& oldest = flights_.Oldest();
    BatchInFlight* next = flights_.Next();
    bool surplus = false;
    // The answer behind this one must begin where this one ends: a byte from elsewhere within
    // this answer, or between the two, moves the next batch's tag out of place. Until the next
    // answer's first bytes are in, this one's counts cannot be trusted.
    if (!CollectAnswer(oldest, oldest.plan.AnswerBytes(), deadline, surplus, outcome) ||
        (next != nullptr &&
         !CollectAnswer(*next, BatchPlan::HeaderAnswerBytes, deadline, surplus, outcome))) {
        EndFlights(deadline, outcome);
        return outcome;
    }
    const BatchTally tally = DecodeBatch(oldest.Answer(), oldest.plan, oldest.tag, counts);
    const bool inPlace = next == nullptr || BeginsBatchAnswer(next->Answer(), next->tag);
    const int cycles = oldest.plan.cycles;
    flights_.DropOldest();
    // Bytes beyond the answers came from elsewhere, ahead of them or behind them: which of them
    // are this batch's cannot be told. An answer that is not this batch's is an earlier batch's,
    // come after its wait had ended, or one shifted by a stray byte.
    if (surplus || !tally.ours || !inPlace) {
        return RefuseAnswer(cycles, deadline);
    }
    // What came in behind the last answer while it was read is not a batch's: away with it, so
    // the next batch starts clean.
    if (next == nullptr && !DropWaitingBytes(outcome)) {
        return outcome;
    }
    outcome.accepted = tally.accepted;
    outcome.misses = tally.misses;
    if (tally.accepted == 0) {
        outcome.status = ReadingStatus::NotReady;
        EndFlights(deadline, outcome);
        if (outcome.status != ReadingStatus::Failed) {
            outcome.status = NoReading(ReadingStatus::NotReady).status;
        }
        return outcome;
    }
    outcome.status = ReadingStatus::Ok;
    SetStatus(StatusColour::Green, QStringLiteral("OK"));
    return outcome;
}

bool MeterLink::DropWaitingBytes(BatchOutcome& ended) {
    if (GetQueueStatus() != FT_OK || !ReadAway(c_.QueueBytes)) {
        ended.status = ReadingStatus::Failed;
        return false;
    }
    c_.ReceiveQueueClear = true;
    return true;
}

BatchOutcome MeterLink::RefuseAnswer(int cycles, Deadline& deadline) {
    BatchOutcome ended;
    ended.status = ReadingStatus::NoAnswer;
    ended.misses = cycles;
    EndFlights(deadline, ended);
    if (ended.status == ReadingStatus::Failed) {
        return ended;
    }
    // Whatever waits is read away; more from elsewhere may follow.
    if (GetQueueStatus() != FT_OK || !ReadAway(c_.QueueBytes)) {
        ended.status = ReadingStatus::Failed;
        return ended;
    }
    c_.ReceiveQueueClear = false;
    Halt(StatusColour::Yellow, SurplusAnswerText);
    return ended;
}

void MeterLink::EndFlights(Deadline& deadline, BatchOutcome& ended) {
    ended.accepted = 0;
    const int32_t owed = flights_.OwedBytes();
    const bool any = flights_.Count() > 0;
    flights_.Clear();
    if (ended.status == ReadingStatus::Failed || !any) {
        return;
    }
    bool expired = false;
    if ((owed > 0 && WaitForBytes(owed, deadline, expired) != FT_OK) || !DropWaitingBytes(ended)) {
        ended.status = ReadingStatus::Failed;
        return;
    }
    // The rest of an answer that did not come in time may still come.
    if (expired) {
        c_.ReceiveQueueClear = false;
    }
}

bool MeterLink::WriteBatch(const BatchPlan& plan, Deadline& deadline, BatchOutcome& ended) {
    // A backlog of unsent commands would land in the middle of this batch's answer.
    c_.OutputCount = 0;
    const auto tag = static_cast<uint8_t>(FirstBatchTag + nextBatchTag_);
    nextBatchTag_ = (nextBatchTag_ + 1) % BatchTags;
    StageBatch(plan, tag);
    if (!SendWholeBatch(deadline, ended)) {
        return false;
    }
    flights_.Add(plan, tag);
    return true;
}

void MeterLink::StageBatch(const BatchPlan& plan, uint8_t tag) {
    const auto selected = static_cast<uint8_t>(c_.PortLowValue & ~PinChipSelect);
    const auto deselected = static_cast<uint8_t>(c_.PortLowValue | PinChipSelect);
    // The anchor read shows chip select high ahead of the first cycle, as each closing read does
    // for the cycle after it.
    Stage({tag, SetLowByte, deselected, PinDirections, ReadLowByte, SendImmediate});
    for (int cycle = 0; cycle < plan.cycles; ++cycle) {
        Stage({SetLowByte, selected, PinDirections});
        for (int read = 0; read < plan.pinReads; ++read) {
            AddToBuffer(ReadLowByte);
        }
        // Length 0x0001: two bytes.
        Stage({ClockBytesInFallingMsbFirst, 0x01, 0x00, SetLowByte, deselected, PinDirections,
               ReadLowByte});
    }
    AddToBuffer(SendImmediate);
    c_.PortLowValue = deselected;
}

bool MeterLink::SendWholeBatch(Deadline& deadline, BatchOutcome& ended) {
    // A short write leaves the rest staged; each further write must carry some of it.
    while (c_.OutputCount > 0) {
        const int32_t before = c_.OutputCount;
        SendBuffer(c_.OutputCount);
        if (c_.IoStatus != FT_OK) {
            c_.OutputCount = 0;
            ended.status = ReadingStatus::Failed;
            return false;
        }
        if (c_.OutputCount >= before || deadline.Expired()) {
            c_.OutputCount = 0;
            ended.status = NoReading(ReadingStatus::NoAnswer).status;
            return false;
        }
    }
    return true;
}

bool MeterLink::CollectAnswer(BatchInFlight& batch, int32_t upTo, Deadline& deadline, bool& surplus,
                              BatchOutcome& ended) {
    upTo = std::clamp<int32_t>(upTo, 0, batch.plan.AnswerBytes());
    while (batch.got < upTo) {
        const int32_t wanted = upTo - batch.got;
        if (const auto stopped = AwaitAnswer(wanted, deadline, CollectFailureText)) {
            ended.status = stopped->status;
            return false;
        }
        surplus = surplus || c_.QueueBytes > flights_.OwedBytes();
        const auto read = static_cast<int32_t>(ReadBytes(std::min<int32_t>(c_.QueueBytes, wanted)));
        if (c_.IoStatus != FT_OK) {
            ended.status = ReadingStatus::Failed;
            return false;
        }
        std::memcpy(batch.answer.data() + batch.got, c_.InputBuffer.data(),
                    static_cast<std::size_t>(read));
        batch.got += read;
        // A library that reports bytes waiting but hands none over must not hold the loop.
        if (read == 0 && deadline.Expired()) {
            ended.status = NoReading(ReadingStatus::NoAnswer).status;
            return false;
        }
    }
    return true;
}
