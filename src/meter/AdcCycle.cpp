// The ADC conversion cycle: chip select low, poll the ready bit, clock the two result bytes in,
// chip select high.
#include "meter/MeterLink.h"
#include "meter/Mpsse.h"

namespace {
using namespace Mpsse;
constexpr int MaxCountedPolls = 100;

const ReadingOutcome CallFailed{ReadingStatus::Failed, 0};
} // namespace

const QString MeterLink::NoReadingText =
    QStringLiteral("No reading received - please check the ADC power is turned on.");
const QString MeterLink::SurplusAnswerText =
    QStringLiteral("Possible bad command detected in procedure TakeReading when reading an ADC "
                   "conversion.");

ReadingOutcome MeterLink::NoReading(ReadingStatus status, uint16_t count) {
    Halt(StatusColour::Yellow, NoReadingText);
    return {status, count};
}

bool MeterLink::SendStaged() {
    SendBuffer(c_.OutputCount);
    return c_.IoStatus == FT_OK;
}

std::optional<ReadingOutcome> MeterLink::AwaitAnswer(int32_t wanted, Deadline& deadline,
                                                     const char* failureText) {
    bool expired = false;
    if (WaitForBytes(wanted, deadline, expired) != FT_OK) {
        Halt(StatusColour::Red, QString::fromLatin1(failureText));
        return CallFailed;
    }
    if (expired) {
        return NoReading(ReadingStatus::NoAnswer);
    }
    return std::nullopt;
}

ReadingOutcome MeterLink::TakeReading() {
    std::optional<ReadingOutcome> outcome = BeginReading();
    // Every wait of the cycle ends within its time limit.
    while (!outcome) {
        outcome = PollReading();
    }
    return *outcome;
}

ReadingOutcome MeterLink::EndCycle(ReadingOutcome outcome) {
    cycle_.reset();
    return outcome;
}

std::optional<ReadingOutcome> MeterLink::BeginReading() {
    cycle_.reset();
    // The answers of a fast run's batches still in flight would land in this cycle's.
    if (!DrainBatches()) {
        return CallFailed;
    }
    // One time limit for the whole cycle, so a silent module never freezes the window for long.
    cycle_.emplace(clock_);

    // Once a call has failed (an unplugged module, say) every further call would fail too and
    // bring its own box: the cycle ends at the first failure, whose report stays on show.
    c_.PortLowValue &= static_cast<uint8_t>(~PinChipSelect);
    Stage({SetLowByte, c_.PortLowValue, PinDirections});
    if (!SendStaged() || GetQueueStatus() != FT_OK) {
        return EndCycle(CallFailed);
    }
    if (c_.QueueBytes > 0) {
        SetStatus(StatusColour::Yellow,
                  QStringLiteral("Possible bad command detected in procedure TakeReading when "
                                 "initiating an ADC conversion."));
    }
    return AskForPins();
}

std::optional<ReadingOutcome> MeterLink::AskForPins() {
    ++cycle_->polls;
    cycle_->awaiting = CycleInProgress::Awaiting::Pins;
    Stage({ReadLowByte, SendImmediate});
    if (!SendStaged()) {
        return EndCycle(CallFailed);
    }
    return std::nullopt;
}

std::optional<ReadingOutcome> MeterLink::PollReading() {
    if (!cycle_) {
        return CallFailed;
    }
    const bool pins = cycle_->awaiting == CycleInProgress::Awaiting::Pins;
    // The pins' one byte; both result bytes, or the count would be made from a stale byte.
    const int32_t wanted = pins ? 1 : 2;
    if (GetQueueStatus() != FT_OK) {
        Halt(StatusColour::Red,
             pins ? QStringLiteral("Get USB device queue status failed in procedureTakeReading.")
                  : QStringLiteral("Get USB device queue status failed while waiting to read an "
                                   "ADC conversion."));
        return EndCycle(CallFailed);
    }
    if (c_.QueueBytes < wanted) {
        if (!cycle_->deadline.Expired()) {
            return std::nullopt;
        }
        return EndCycle(NoReading(ReadingStatus::NoAnswer));
    }
    return pins ? TakePinAnswer() : TakeCountAnswer();
}

std::optional<ReadingOutcome> MeterLink::TakePinAnswer() {
    const DWORD answered = ReadBytes(c_.QueueBytes);
    // The box of a failed read may have let another cycle run on this link meanwhile.
    if (c_.IoStatus != FT_OK || !cycle_) {
        return EndCycle(CallFailed);
    }
    // A read that handed over nothing leaves an earlier answer in the buffer: poll again.
    CycleInProgress& cycle = *cycle_;
    cycle.ready =
        answered > 0 && (c_.InputBuffer[0] & PinDataIn) != 0 && cycle.polls <= MaxCountedPolls;
    if (!cycle.ready && cycle.polls <= MaxCountedPolls) {
        return AskForPins();
    }
    if (cycle.ready) {
        SetStatus(StatusColour::Green, QStringLiteral("OK"));
    } else {
        NoReading(ReadingStatus::NotReady);
    }

    // Length 0x0001: two bytes.
    Stage({ClockBytesInFallingMsbFirst, 0x01, 0x00, SendImmediate});
    if (!SendStaged()) {
        return EndCycle(CallFailed);
    }
    cycle.awaiting = CycleInProgress::Awaiting::Count;
    return std::nullopt;
}

std::optional<ReadingOutcome> MeterLink::TakeCountAnswer() {
    const bool ready = cycle_->ready;
    // Bytes beyond the two asked for came from elsewhere, before the answer or after it: the
    // count cannot be told from them. All are read away, and the cycle gives no count.
    const bool surplus = c_.QueueBytes > 2;
    const DWORD read = ReadBytes(c_.QueueBytes);
    if (c_.IoStatus != FT_OK) {
        return EndCycle(CallFailed);
    }
    // With fewer than two bytes read there is no count.
    if (read < 2) {
        return EndCycle(NoReading(ReadingStatus::NoAnswer));
    }
    const uint16_t count = DecodeCount(c_.InputBuffer[read - 2], c_.InputBuffer[read - 1]);

    c_.PortLowValue |= PinChipSelect;
    Stage({SetLowByte, c_.PortLowValue, PinDirections});
    if (!SendStaged()) {
        return EndCycle(CallFailed);
    }

    if (surplus) {
        Halt(StatusColour::Yellow, SurplusAnswerText);
        return EndCycle({ReadingStatus::NoAnswer, 0});
    }
    // A converter without power never raises its ready bit, and its output reads 0. A 0 that
    // came with the ready bit is a true count: an input below what the detector resolves.
    if (count == 0 && !ready) {
        return EndCycle(NoReading(ReadingStatus::Empty));
    }
    SetStatus(StatusColour::Green, QStringLiteral("OK"));
    return EndCycle({ready ? ReadingStatus::Ok : ReadingStatus::NotReady, count});
}
