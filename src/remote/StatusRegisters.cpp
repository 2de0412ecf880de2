/*
 * Combines latched events, the error queue's event bits and two SCPI registers into a client's
 * status answers. Only reading the standard events or Clear empties standardEvents_.
 */
#include "remote/StatusRegisters.h"

int StatusRegisters::TakeStandardEvents(ScpiErrorQueue& errors) {
    const int events = standardEvents_ | errors.TakeEventBits();
    standardEvents_ = 0;
    return events;
}

int StatusRegisters::StatusByte(ScpiErrorQueue& errors, bool messageAvailable) {
    // Errors queued since the last *ESR? belong to the standard events now.
    standardEvents_ |= errors.TakeEventBits();
    int status = 0;
    status |= errors.Size() > 0 ? ErrorQueueBit : 0;
    status |= questionable.Summary() ? QuestionableSummaryBit : 0;
    status |= messageAvailable ? MessageAvailableBit : 0;
    status |= (standardEvents_ & eventEnable_) != 0 ? EventSummaryBit : 0;
    status |= operation.Summary() ? OperationSummaryBit : 0;
    // Last, because it sums up the bits above: a queued error alone, with mask 4, gives 4 + 64 =
    // 68.
    status |= (status & serviceEnable_) != 0 ? ServiceRequestBit : 0;
    return status;
}

void StatusRegisters::Clear(ScpiErrorQueue& errors) {
    errors.Clear();
    // Taken and thrown away, so errors just cleared do not show up in the next *ESR?.
    errors.TakeEventBits();
    standardEvents_ = 0;
    questionable.ClearEvent();
    operation.ClearEvent();
}

void StatusRegisters::Preset() {
    questionable.SetEnable(0);
    operation.SetEnable(0);
}
