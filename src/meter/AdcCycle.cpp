// The ADC conversion cycle: chip select low, poll the ready bit, clock the two result bytes in,
// chip select high.
#include "meter/MeterLink.h"

namespace {
constexpr uint8_t ChipSelect = 0x08;
constexpr uint8_t ReadyBit = 0x04;
constexpr uint8_t PinDirections = 0x0B;
constexpr int MaxCountedPolls = 100;
} // namespace

void MeterLink::NoReading() {
    SetStatus(StatusColour::Yellow,
              QStringLiteral("No reading received - please check the ADC power is turned on."));
    m_.StopRequested = true;
}

bool MeterLink::AwaitAnswer(int32_t wanted, Deadline& deadline, const char* failureText) {
    bool expired = false;
    if (WaitForBytes(wanted, deadline, expired) != FT_OK) {
        SetStatus(StatusColour::Red, QString::fromLatin1(failureText));
        m_.StopRequested = true;
        return false;
    }
    if (expired) {
        NoReading();
        return false;
    }
    return true;
}

void MeterLink::TakeReading() {
    // One time limit for the whole cycle, so a silent module never freezes the window for long.
    Deadline deadline(clock_, ReadingWaitMs);

    m_.PortLowValue &= static_cast<uint8_t>(~ChipSelect);
    Stage({0x80, m_.PortLowValue, PinDirections});
    SendBuffer(m_.OutputCount);

    if (GetQueueStatus() != FT_OK || m_.QueueBytes > 0) {
        SetStatus(StatusColour::Yellow,
                  QStringLiteral("Possible bad command detected in procedure TakeReading when "
                                 "initiating an ADC conversion."));
    }

    for (int polls = 1;; ++polls) {
        Stage({0x81, 0x87});
        SendBuffer(m_.OutputCount);
        if (!AwaitAnswer(1, deadline,
                         "Get USB device queue status failed in procedureTakeReading.")) {
            return;
        }
        ReadBytes(m_.QueueBytes);
        if ((m_.InputBuffer[0] & ReadyBit) != 0 && polls <= MaxCountedPolls) {
            SetStatus(StatusColour::Green, QStringLiteral("OK"));
            break;
        }
        if (polls > MaxCountedPolls) {
            NoReading();
            break;
        }
    }

    Stage({0x24, 0x01, 0x00, 0x87});
    SendBuffer(m_.OutputCount);
    // Both result bytes must be there, or the count would be made from a stale byte.
    if (!AwaitAnswer(
            2, deadline,
            "Get USB device queue status failed while waiting to read an ADC conversion.")) {
        return;
    }
    ReadBytes(m_.QueueBytes);
    const int b1 = m_.InputBuffer[0];
    const int b2 = m_.InputBuffer[1];
    m_.LastReading = static_cast<float>((b1 & 0x7F) * 32 + b2 / 8);

    m_.PortLowValue |= ChipSelect;
    Stage({0x80, m_.PortLowValue, PinDirections});
    SendBuffer(m_.OutputCount);

    if (m_.LastReading == 0.0f) {
        NoReading();
    } else {
        SetStatus(StatusColour::Green, QStringLiteral("OK"));
    }
}
