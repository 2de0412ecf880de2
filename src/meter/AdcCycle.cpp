// The ADC conversion cycle: chip select low, poll the ready bit, clock the two result bytes in,
// chip select high.
#include "meter/MeterLink.h"

namespace {
constexpr uint8_t ChipSelect = 0x08;
constexpr uint8_t ReadyBit = 0x04;
constexpr uint8_t PinDirections = 0x0B;
constexpr int MaxCountedPolls = 100;

const ReadingOutcome CallFailed{ReadingStatus::Failed, 0};
} // namespace

const QString MeterLink::NoReadingText =
    QStringLiteral("No reading received - please check the ADC power is turned on.");

ReadingOutcome MeterLink::NoReading(ReadingStatus status, uint16_t count) {
    SetStatus(StatusColour::Yellow, NoReadingText);
    m_.StopRequested = true;
    return {status, count};
}

bool MeterLink::SendStaged() {
    SendBuffer(m_.OutputCount);
    return m_.IoStatus == FT_OK;
}

std::optional<ReadingOutcome> MeterLink::AwaitAnswer(int32_t wanted, Deadline& deadline,
                                                     const char* failureText) {
    bool expired = false;
    if (WaitForBytes(wanted, deadline, expired) != FT_OK) {
        SetStatus(StatusColour::Red, QString::fromLatin1(failureText));
        m_.StopRequested = true;
        return CallFailed;
    }
    if (expired) {
        return NoReading(ReadingStatus::NoAnswer);
    }
    return std::nullopt;
}

ReadingOutcome MeterLink::TakeReading() {
    // One time limit for the whole cycle, so a silent module never freezes the window for long.
    Deadline deadline(clock_, ReadingWaitMs);

    // Once a call has failed (an unplugged module, say) every further call would fail too and
    // bring its own box: the cycle ends at the first failure, whose report stays on show.
    m_.PortLowValue &= static_cast<uint8_t>(~ChipSelect);
    Stage({0x80, m_.PortLowValue, PinDirections});
    if (!SendStaged() || GetQueueStatus() != FT_OK) {
        return CallFailed;
    }
    if (m_.QueueBytes > 0) {
        SetStatus(StatusColour::Yellow,
                  QStringLiteral("Possible bad command detected in procedure TakeReading when "
                                 "initiating an ADC conversion."));
    }

    bool ready = false;
    for (int polls = 1; polls <= MaxCountedPolls + 1 && !ready; ++polls) {
        Stage({0x81, 0x87});
        if (!SendStaged()) {
            return CallFailed;
        }
        if (const auto ended = AwaitAnswer(
                1, deadline, "Get USB device queue status failed in procedureTakeReading.")) {
            return *ended;
        }
        ReadBytes(m_.QueueBytes);
        if (m_.IoStatus != FT_OK) {
            return CallFailed;
        }
        ready = (m_.InputBuffer[0] & ReadyBit) != 0 && polls <= MaxCountedPolls;
    }
    if (ready) {
        SetStatus(StatusColour::Green, QStringLiteral("OK"));
    } else {
        NoReading(ReadingStatus::NotReady);
    }

    Stage({0x24, 0x01, 0x00, 0x87});
    if (!SendStaged()) {
        return CallFailed;
    }
    // Both result bytes must be there, or the count would be made from a stale byte.
    if (const auto ended = AwaitAnswer(
            2, deadline,
            "Get USB device queue status failed while waiting to read an ADC conversion.")) {
        return *ended;
    }
    ReadBytes(m_.QueueBytes);
    if (m_.IoStatus != FT_OK) {
        return CallFailed;
    }
    const int b1 = m_.InputBuffer[0];
    const int b2 = m_.InputBuffer[1];
    const auto count = static_cast<uint16_t>((b1 & 0x7F) * 32 + b2 / 8);
    m_.LastReading = count;

    m_.PortLowValue |= ChipSelect;
    Stage({0x80, m_.PortLowValue, PinDirections});
    if (!SendStaged()) {
        return CallFailed;
    }

    if (count == 0) {
        return NoReading(ReadingStatus::Empty);
    }
    SetStatus(StatusColour::Green, QStringLiteral("OK"));
    return {ready ? ReadingStatus::Ok : ReadingStatus::NotReady, count};
}
