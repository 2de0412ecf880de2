#include "measure/Capture.h"

#include <algorithm>
#include <cmath>

namespace {
const std::vector<CapturePoint> NoPoints;
} // namespace

bool CaptureSetup::Valid() const {
    return std::isfinite(levelDbm) && std::isfinite(hysteresisDb) && hysteresisDb >= 0.0 &&
           preTriggerPercent >= 0.0 && preTriggerPercent <= 100.0 && readings >= 1 &&
           readings <= MaxReadings;
}

int CaptureSetup::PreTriggerReadings() const {
    if (!Valid()) {
        return 0;
    }
    const auto share = static_cast<int>(std::lround(readings * preTriggerPercent / 100.0));
    return std::min(share, readings - 1);
}

bool Capture::Arm(const CaptureSetup& setup) {
    if (!setup.Valid()) {
        return false;
    }
    setup_ = setup;
    armedOnce_ = true;
    state_ = State::Armed;
    ring_.assign(static_cast<std::size_t>(setup.PreTriggerReadings()), CapturePoint{});
    ringNext_ = 0;
    ringHeld_ = 0;
    primed_ = false;
    triggerUs_.reset();
    record_.clear();
    record_.reserve(static_cast<std::size_t>(setup.readings));
    return true;
}

bool Capture::Rearm() {
    return armedOnce_ && Arm(setup_);
}

void Capture::Disarm() {
    state_ = State::Idle;
    ring_.clear();
    ringHeld_ = 0;
    ringNext_ = 0;
    primed_ = false;
    triggerUs_.reset();
    record_.clear();
}

bool Capture::BeforeEdge(double levelDbm) const {
    return setup_.edge == TriggerEdge::Rising ? levelDbm < setup_.levelDbm - setup_.hysteresisDb
                                              : levelDbm > setup_.levelDbm + setup_.hysteresisDb;
}

bool Capture::OnEdge(double levelDbm) const {
    return setup_.edge == TriggerEdge::Rising ? levelDbm >= setup_.levelDbm
                                              : levelDbm <= setup_.levelDbm;
}

void Capture::Add(qint64 timeUs, double levelDbm) {
    if (!std::isfinite(levelDbm)) {
        AddGap();
        return;
    }
    if (state_ == State::Armed) {
        if (OnEdge(levelDbm)) {
            const bool fire = primed_ && ringHeld_ == ring_.size();
            primed_ = false;
            if (fire) {
                Trigger(timeUs, levelDbm);
                return;
            }
        } else if (BeforeEdge(levelDbm)) {
            primed_ = true;
        }
        if (!ring_.empty()) {
            ring_[ringNext_] = {timeUs, levelDbm};
            ringNext_ = (ringNext_ + 1) % ring_.size();
            ringHeld_ = std::min(ringHeld_ + 1, ring_.size());
        }
        return;
    }
    if (state_ == State::Triggered) {
        record_.push_back({timeUs, levelDbm});
        if (record_.size() == static_cast<std::size_t>(setup_.readings)) {
            for (CapturePoint& point : record_) {
                point.offsetUs -= *triggerUs_;
            }
            state_ = State::Complete;
        }
    }
}

void Capture::AddGap() {
    primed_ = false;
}

void Capture::Add(const Reading& reading) {
    if (reading.Measured()) {
        Add(reading.timeUs, static_cast<double>(*reading.levelDbm));
    } else {
        AddGap();
    }
}

void Capture::Trigger(qint64 timeUs, double levelDbm) {
    // The ring is full here: its oldest reading is the one it writes next.
    for (std::size_t i = 0; i < ring_.size(); ++i) {
        record_.push_back(ring_[(ringNext_ + i) % ring_.size()]);
    }
    ring_.clear();
    ringHeld_ = 0;
    ringNext_ = 0;
    triggerUs_ = timeUs;
    state_ = State::Triggered;
    // The trigger reading may be the last one asked for.
    Add(timeUs, levelDbm);
}

const std::vector<CapturePoint>& Capture::Points() const {
    return state_ == State::Complete ? record_ : NoPoints;
}
