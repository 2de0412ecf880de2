#pragma once

#include "remote/ScpiErrorQueue.h"

// One SCPI status register: the condition as it stands, the events latched since they were last
// read (every bit the condition has shown), and the enable mask that lets them into the status
// byte's summary bit.
class StatusRegister {
public:
    void SetCondition(int bits) {
        condition_ = bits;
        event_ |= bits;
    }
    int Condition() const { return condition_; }
    // Reading the event register clears it.
    int TakeEvent() {
        const int event = event_;
        event_ = 0;
        return event;
    }
    void ClearEvent() { event_ = 0; }
    int Enable() const { return enable_; }
    void SetEnable(int mask) { enable_ = mask; }
    bool Summary() const { return (event_ & enable_) != 0; }

private:
    int condition_ = 0;
    int event_ = 0;
    int enable_ = 0;
};

// A client's IEEE 488.2 status: the standard event status register with its enable, the service
// request enable, and SCPI's QUEStionable and OPERation registers, which make the status byte.
class StatusRegisters {
public:
    // QUEStionable bits.
    // Bit 3, power: the level answered lies beyond what the calibration covers.
    static constexpr int PowerBit = 1 << 3;
    // Bit 8, calibration: the level was read at a frequency outside the frequency calibration.
    static constexpr int CalibrationBit = 1 << 8;
    // Bit 9: the count had no level on the calibration in use.
    static constexpr int UncalibratedBit = 1 << 9;
    // Bit 10: the measurement failed (no reading from the meter, or the meter was held).
    static constexpr int FailedBit = 1 << 10;

    // OPERation bits: a measurement runs; one waits for its trigger.
    static constexpr int MeasuringBit = 1 << 4;
    static constexpr int WaitingForTriggerBit = 1 << 5;

    // Standard event status bits.
    static constexpr int OperationCompleteBit = 1 << 0;

    // Status byte bits.
    static constexpr int ErrorQueueBit = 1 << 2;
    static constexpr int QuestionableSummaryBit = 1 << 3;
    static constexpr int MessageAvailableBit = 1 << 4;
    static constexpr int EventSummaryBit = 1 << 5;
    static constexpr int ServiceRequestBit = 1 << 6;
    static constexpr int OperationSummaryBit = 1 << 7;

    StatusRegister questionable;
    StatusRegister operation;

    // *ESR?: the standard events since the last read, errors queued since included; clears them.
    int TakeStandardEvents(ScpiErrorQueue& errors);
    void RaiseStandardEvent(int bits) { standardEvents_ |= bits; }
    int EventEnable() const { return eventEnable_; }
    void SetEventEnable(int mask) { eventEnable_ = mask & 0xff; }
    int ServiceEnable() const { return serviceEnable_; }
    // Bit 6 cannot ask for itself.
    void SetServiceEnable(int mask) { serviceEnable_ = mask & 0xff & ~ServiceRequestBit; }

    // *STB?: read without clearing anything. `messageAvailable`: an answer waits to be sent.
    int StatusByte(ScpiErrorQueue& errors, bool messageAvailable);

    // *CLS: the event registers and the error queue; enables stay.
    void Clear(ScpiErrorQueue& errors);
    // STAT:PRES: the SCPI registers' enables.
    void Preset();

private:
    int standardEvents_ = 0;
    int eventEnable_ = 0;
    int serviceEnable_ = 0;
};
