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

BatchOutcome MeterLink::TakeBatch(const BatchPlan& plan, std::span<uint16_t> counts) {
    BatchOutcome outcome;
    if (!plan.Fits() || counts.size() < static_cast<std::size_t>(plan.cycles)) {
        Halt(StatusColour::Red, QStringLiteral("The fast mode batch does not fit the link's "
                                               "buffers."));
        return outcome;
    }
    // One time limit for the whole batch, as for one standard cycle.
    Deadline deadline(clock_, ReadingWaitMs);
    // A backlog of unsent commands would land in the middle of this batch's answer, and so
    // would answers an earlier exchange left unread. After one that read everything the first
    // call is the batch's write, as a standard cycle's is, so a meter that has gone is reported
    // alike at either speed.
    c_.OutputCount = 0;
    if (!c_.ReceiveQueueClear && !DropWaitingBytes(outcome)) {
        return outcome;
    }
    const auto tag = static_cast<uint8_t>(FirstBatchTag + nextBatchTag_);
    nextBatchTag_ = (nextBatchTag_ + 1) % BatchTags;
    StageBatch(plan, tag);
    bool surplus = false;
    if (!SendWholeBatch(deadline, outcome) ||
        !CollectAnswer(plan.AnswerBytes(), deadline, surplus, outcome)) {
        return outcome;
    }
    // Bytes beyond the answer came from elsewhere, ahead of it or behind it: which of them are
    // this batch's cannot be told.
    if (surplus) {
        RefuseAnswer(plan, outcome);
        return outcome;
    }
    const BatchTally tally = DecodeBatch(
        std::span<const uint8_t>(batchAnswer_.data(), static_cast<std::size_t>(plan.AnswerBytes())),
        plan, tag, counts);
    // An earlier batch's answer, come after its wait had ended, or one shifted by a stray byte.
    if (!tally.ours) {
        RefuseAnswer(plan, outcome);
        return outcome;
    }
    // What came in behind the answer while it was read is not this batch's: away with it, so
    // the next batch starts clean.
    if (!DropWaitingBytes(outcome)) {
        return outcome;
    }
    outcome.accepted = tally.accepted;
    outcome.misses = tally.misses;
    if (tally.accepted == 0) {
        outcome.status = NoReading(ReadingStatus::NotReady).status;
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

void MeterLink::RefuseAnswer(const BatchPlan& plan, BatchOutcome& ended) {
    ended.accepted = 0;
    ended.misses = plan.cycles;
    if (GetQueueStatus() != FT_OK || !ReadAway(c_.QueueBytes)) {
        ended.status = ReadingStatus::Failed;
        return;
    }
    Halt(StatusColour::Yellow, SurplusAnswerText);
    ended.status = ReadingStatus::NoAnswer;
}

void MeterLink::StageBatch(const BatchPlan& plan, uint8_t tag) {
    const auto selected = static_cast<uint8_t>(c_.PortLowValue & ~PinChipSelect);
    const auto deselected = static_cast<uint8_t>(c_.PortLowValue | PinChipSelect);
    // The anchor read shows chip select high ahead of the first cycle, as each closing read does
    // for the cycle after it.
    Stage({tag, SetLowByte, deselected, PinDirections, ReadLowByte});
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

bool MeterLink::CollectAnswer(int32_t wanted, Deadline& deadline, bool& surplus,
                              BatchOutcome& ended) {
    int32_t got = 0;
    while (got < wanted) {
        if (const auto stopped = AwaitAnswer(wanted - got, deadline, CollectFailureText)) {
            ended.status = stopped->status;
            return false;
        }
        surplus = c_.QueueBytes > wanted - got;
        const auto read =
            static_cast<int32_t>(ReadBytes(std::min<int32_t>(c_.QueueBytes, wanted - got)));
        if (c_.IoStatus != FT_OK) {
            ended.status = ReadingStatus::Failed;
            return false;
        }
        std::memcpy(batchAnswer_.data() + got, c_.InputBuffer.data(),
                    static_cast<std::size_t>(read));
        got += read;
        // A library that reports bytes waiting but hands none over must not hold the loop.
        if (read == 0 && deadline.Expired()) {
            ended.status = NoReading(ReadingStatus::NoAnswer).status;
            return false;
        }
    }
    return true;
}
