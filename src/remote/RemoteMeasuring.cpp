/*
 * Turns the readings of one shared measuring loop into averaged results for any number of waiting
 * requests. Request queues an entry in pending_ and posts Run, which starts the loop; OnReading
 * then adds each good reading to every open entry and calls back those that are complete. A stop,
 * a pause or a failed reading can end entries without a level, while Cancel removes them silently.
 * The flags running_, held_, continuous_ and runScheduled_ decide together whether the loop may be
 * started or stopped. Entries leave pending_ before their last callback, since a callback may make
 * a new request.
 */
#include "remote/RemoteMeasuring.h"

#include "measure/Power.h"
#include "ports/LogCategories.h"

#include <algorithm>

RemoteMeasuring::RemoteMeasuring(SharedState& state, Acquisition& acquisition, QObject* parent)
    : QObject(parent), state_(state), acquisition_(acquisition) {
    connect(&acquisition_.Feed(), &ReadingFeed::readingTaken, this, &RemoteMeasuring::OnReading);
    connect(&acquisition_.Feed(), &ReadingFeed::measuringStopped, this,
            &RemoteMeasuring::OnStopped);
    // A dialog that holds the meter may stay open for minutes: nobody waits for it.
    connect(&acquisition_.Feed(), &ReadingFeed::measuringPaused, this,
            [this](qint64, const QString& why) { FailAll(why); });
}

void RemoteMeasuring::Request(const void* owner, int conversions, Done done, int measurements) {
    Pending request;
    request.owner = owner;
    // At least one conversion, so the division by wanted in OnReading cannot be by zero.
    request.wanted = std::max(1, conversions);
    request.unending = measurements == Unending;
    request.remaining = std::max(1, measurements);
    request.done = std::move(done);
    pending_.push_back(std::move(request));
    ScheduleRun();
}

void RemoteMeasuring::Cancel(const void* owner) {
    std::erase_if(pending_, [owner](const Pending& p) { return p.owner == owner; });
}

bool RemoteMeasuring::SetContinuous(bool on) {
    if (on) {
        continuous_ = true;
        ScheduleRun();
        return true;
    }
    if (held_) {
        return false;
    }
    continuous_ = false;
    // Done before pending_ is tested, so that only requests with a fixed number of measurements
    // can delay the stop.
    EndUnending();
    if (running_) {
        if (pending_.empty()) {
            acquisition_.Stop();
        } else {
            // OnReading stops the loop once its readings have emptied pending_.
            stopWhenServed_ = true;
        }
    }
    return true;
}

bool RemoteMeasuring::Abort() {
    if (held_) {
        return false;
    }
    continuous_ = false;
    // Requests are ended before the loop is stopped: OnStopped starts a new run for those still
    // open after a good reading.
    FailAll();
    if (running_) {
        acquisition_.Stop();
    }
    return true;
}

void RemoteMeasuring::OnReading(const Reading& reading) {
    // The first reading marks the loop as running, whoever started it.
    running_ = true;
    last_ = reading;
    ++readings_;
    if (pending_.empty()) {
        return;
    }
    // A bad status ends every request at once, whereas a good reading without a level spoils only
    // the measurement it falls into.
    if (reading.status != ReadingStatus::Ok) {
        FailAll();
        return;
    }
    const std::optional<double> level =
        reading.levelDbm ? std::optional<double>(*reading.levelDbm) : std::nullopt;
    // Kept between readings, so the measuring path allocates nothing once it has grown.
    std::vector<std::pair<Done, Result>> measured;
    measured.swap(measured_);
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->taken == 0) {
            it->firstReading = readings_;
        }
        it->failed = it->failed || !level;
        // Summed as power, not as dB: 0 dBm and 10 dBm are 1 mW and 10 mW, whose mean of 5.5 mW is
        // about 7.4 dBm and not 5.
        it->wattsSum += level ? DbmToWatts(*level) : 0.0;
        // Once Over, the flag stays Over for this measurement; Under can still be raised to Over,
        // and an in-range reading never clears either.
        if (it->flag != RangeFlag::Over && reading.flag != RangeFlag::None) {
            it->flag = reading.flag;
        }
        it->outsideCalibration = it->outsideCalibration || reading.outsideCalibration;
        if (++it->taken < it->wanted) {
            ++it;
            continue;
        }
        Result result{std::nullopt, reading.range, it->flag, it->outsideCalibration, {}};
        result.frequencyHz = reading.frequencyHz;
        result.firstReading = it->firstReading;
        if (!it->failed) {
            result.levelDbm = WattsToDbm(it->wattsSum / it->wanted);
            if (reading.uncertaintyDb) {
                result.uncertaintyDb = static_cast<double>(*reading.uncertaintyDb);
            }
        }
        // An unending request skips the countdown. With remaining at 2, the first measurement
        // leaves 1 and goes on, and the second reaches 0 and removes the entry.
        result.last = !it->unending && --it->remaining == 0;
        if (result.last) {
            measured.emplace_back(std::move(it->done), result);
            it = pending_.erase(it);
            continue;
        }
        // The next measurement of the request starts with the next reading.
        measured.emplace_back(it->done, result);
        it->taken = 0;
        it->wattsSum = 0.0;
        it->failed = false;
        it->flag = RangeFlag::None;
        it->outsideCalibration = false;
        ++it;
    }
    // Only the loop this class started is stopped unasked: a run begun with Start keeps going.
    if (pending_.empty() && !held_ && (stopWhenServed_ || (ownRun_ && !continuous_))) {
        stopWhenServed_ = false;
        acquisition_.Stop();
    }
    // Callbacks run after the pass over pending_ and after any Stop, so they may change pending_
    // freely. A request made here while the loop is stopping is picked up by OnStopped.
    for (const auto& [done, result] : measured) {
        done(result);
    }
    measured.clear();
    if (measured_.empty()) {
        measured.swap(measured_);
    }
}

void RemoteMeasuring::OnStopped() {
    // Cleared first, because ScheduleRun does nothing while running_ is set.
    running_ = false;
    continuous_ = false;
    stopWhenServed_ = false;
    EndUnending();
    if (pending_.empty()) {
        return;
    }
    // Requests made in the last pass of a loop that was stopping are served by a new run; after
    // a failed reading or with the meter gone there is nothing to wait for.
    const bool lastOk = last_ && last_->status == ReadingStatus::Ok;
    if (held_ || !lastOk || !state_.DeviceOpen) {
        FailAll();
        return;
    }
    ScheduleRun();
}

void RemoteMeasuring::ScheduleRun() {
    // One queued Run serves all requests made before it, and a running loop serves new ones with
    // its next reading.
    if (runScheduled_ || running_ || held_) {
        return;
    }
    runScheduled_ = true;
    QMetaObject::invokeMethod(this, &RemoteMeasuring::Run, Qt::QueuedConnection);
}

void RemoteMeasuring::Run() {
    runScheduled_ = false;
    // Checked again because things may have changed since the event was posted; Cancel, for
    // instance, may have emptied pending_.
    if (running_ || held_ || (pending_.empty() && !continuous_)) {
        return;
    }
    if (!state_.DeviceOpen) {
        qCDebug(lcRemote) << "no measurement: the meter is not connected";
        continuous_ = false;
        FailAll();
        return;
    }
    ownRun_ = true;
    acquisition_.Start();
    ownRun_ = false;
    // A loop that could not begin (the window is closing) leaves its requests here.
    if (!runScheduled_ && !running_) {
        // A run already scheduled again by OnStopped is left alone, as its requests are still to
        // be served.
        continuous_ = false;
        FailAll(state_.MeterHeldBy);
    }
}

void RemoteMeasuring::FailAll(const QString& heldBy) {
    std::vector<Pending> failed;
    // Taking the whole list first means a request made from a callback lands in the new pending_
    // and is not failed with the others.
    failed.swap(pending_);
    for (const Pending& p : failed) {
        p.done({std::nullopt, state_.SelectedRange, RangeFlag::None, false, heldBy, true, true});
    }
}

void RemoteMeasuring::EndUnending() {
    // Collected first and called afterwards, since a callback that adds or cancels a request would
    // invalidate the iterator.
    std::vector<Pending> ended;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->unending) {
            ended.push_back(std::move(*it));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    for (const Pending& p : ended) {
        p.done({std::nullopt, state_.SelectedRange, RangeFlag::None, false, {}, true, true});
    }
}
