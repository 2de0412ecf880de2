#include "remote/ClientMeasurement.h"

#include "remote/StatusRegisters.h"

#include <algorithm>
#include <limits>

void ClientMeasurement::Arm() {
    entries_.clear();
    entries_.shrink_to_fit();
    valid_ = false;
    endedEarly_ = false;
    heldBy_.clear();
    phase_ = Phase::WaitingForTrigger;
}

void ClientMeasurement::Start() {
    // Grown as the levels come, up to what was asked: a million of them is 24 MB.
    entries_.reserve(static_cast<std::size_t>(std::min(count, 65536)));
    phase_ = Phase::Measuring;
}

int ClientMeasurement::QuestionableBits(const RemoteMeasuring::Result& result) {
    if (result.ended) {
        return StatusRegisters::FailedBit;
    }
    int bits = result.flag == RangeFlag::None ? 0 : StatusRegisters::PowerBit;
    bits |= result.outsideCalibration ? StatusRegisters::CalibrationBit : 0;
    bits |= result.levelDbm ? 0 : StatusRegisters::UncalibratedBit;
    return bits;
}

void ClientMeasurement::Add(const RemoteMeasuring::Result& result) {
    if (result.ended) {
        endedEarly_ = true;
        heldBy_ = result.heldBy;
        return;
    }
    entries_.push_back(
        {result.levelDbm.value_or(std::numeric_limits<double>::quiet_NaN()),
         static_cast<float>(result.frequencyHz),
         static_cast<float>(
             result.uncertaintyDb.value_or(std::numeric_limits<double>::quiet_NaN())),
         static_cast<qint8>(result.range), static_cast<qint16>(QuestionableBits(result))});
}

void ClientMeasurement::Finish() {
    phase_ = Phase::Idle;
    valid_ = true;
}

void ClientMeasurement::Discard() {
    phase_ = Phase::Idle;
    valid_ = false;
    entries_.clear();
    entries_.shrink_to_fit();
    endedEarly_ = false;
    heldBy_.clear();
}
