#include "remote/ClientMeasurement.h"

#include "remote/StatusRegisters.h"

#include <algorithm>
#include <limits>
#include <utility>

void ClientMeasurement::Arm() {
    entries_.clear();
    if (stream_ == Stream::None) {
        entries_.shrink_to_fit();
        following_.clear();
        origin_.reset();
    }
    valid_ = false;
    endedEarly_ = false;
    heldBy_.clear();
    phase_ = Phase::WaitingForTrigger;
}

void ClientMeasurement::Start() {
    // Grown as the levels come, up to what was asked: a million of them is 24 MB.
    entries_.reserve(static_cast<std::size_t>(std::min(count, 65536)));
    phase_ = Phase::Measuring;
    const auto wanted = static_cast<std::size_t>(count);
    while (!following_.empty() && entries_.size() < wanted) {
        entries_.push_back(following_.front());
        following_.pop_front();
    }
    if (stream_ == Stream::Ended && entries_.size() < wanted) {
        // The ended stream's last measurements, fewer than asked: the stream is over.
        endedEarly_ = true;
        heldBy_ = streamHeldBy_;
        stream_ = Stream::None;
        streamHeldBy_.clear();
    }
}

void ClientMeasurement::OpenStream() {
    stream_ = Stream::Open;
}

bool ClientMeasurement::Complete() const {
    return phase_ == Phase::Measuring &&
           (endedEarly_ || entries_.size() >= static_cast<std::size_t>(count));
}

qint64 ClientMeasurement::TakeDropped() {
    return std::exchange(dropped_, 0);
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

bool ClientMeasurement::Add(const RemoteMeasuring::Result& result) {
    const bool measuring = phase_ == Phase::Measuring;
    if (result.ended) {
        if (stream_ == Stream::Open) {
            // What followed the buffer stays for the next INITs; the last of them ends short.
            stream_ = measuring && following_.empty() ? Stream::None : Stream::Ended;
            streamHeldBy_ = result.heldBy;
        }
        if (!measuring) {
            return false;
        }
        endedEarly_ = true;
        heldBy_ = result.heldBy;
        return true;
    }
    if (!measuring && stream_ != Stream::Open) {
        return false;
    }
    if (!origin_) {
        origin_ = result.firstReading;
    }
    const Entry entry{
        result.levelDbm.value_or(std::numeric_limits<double>::quiet_NaN()),
        static_cast<float>(result.frequencyHz),
        static_cast<float>(result.uncertaintyDb.value_or(std::numeric_limits<double>::quiet_NaN())),
        static_cast<quint32>(result.firstReading - *origin_),
        static_cast<qint16>(QuestionableBits(result)),
        static_cast<qint8>(result.range)};
    if (measuring) {
        entries_.push_back(entry);
        return entries_.size() >= static_cast<std::size_t>(count);
    }
    if (entries_.size() + following_.size() >= static_cast<std::size_t>(MaxCount)) {
        ++dropped_;
        return false;
    }
    following_.push_back(entry);
    return false;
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
    following_.clear();
    following_.shrink_to_fit();
    stream_ = Stream::None;
    streamHeldBy_.clear();
    origin_.reset();
    dropped_ = 0;
    endedEarly_ = false;
    heldBy_.clear();
}
