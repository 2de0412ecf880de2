#include "publish/IntervalStatistics.h"

#include "measure/Power.h"

#include <algorithm>

void IntervalStatistics::Add(const Reading& reading, double addedDb) {
    if (reading.status != ReadingStatus::Ok) {
        ++current_.failures;
        return;
    }
    ++current_.readings;
    current_.overRange = current_.overRange || reading.flag == RangeFlag::Over;
    current_.underRange = current_.underRange || reading.flag == RangeFlag::Under;
    current_.outsideCalibration = current_.outsideCalibration || reading.outsideCalibration;
    if (!reading.levelDbm) {
        return;
    }
    const double level = static_cast<double>(*reading.levelDbm) + addedDb;
    current_.lastDbm = level;
    current_.minDbm = current_.minDbm ? std::min(*current_.minDbm, level) : level;
    current_.maxDbm = current_.maxDbm ? std::max(*current_.maxDbm, level) : level;
    powerSumW_ += DbmToWatts(level);
    ++levels_;
    // Mathematically within min and max; the sum's rounding must not put it outside.
    current_.meanDbm = std::clamp(WattsToDbm(powerSumW_ / static_cast<double>(levels_)),
                                  *current_.minDbm, *current_.maxDbm);
    current_.uncertaintyDb = reading.uncertaintyDb;
    current_.offsetDb = addedDb;
    current_.frequencyHz = reading.frequencyHz;
    current_.range = reading.range;
}

void IntervalStatistics::SetMissesSoFar(qint64 total) {
    // A new run counts from 0 again.
    if (total < missesSoFar_) {
        missesAtStart_ = 0;
    }
    missesSoFar_ = total;
}

IntervalSummary IntervalStatistics::Take(qint64 endUs) {
    IntervalSummary done = current_;
    done.endUs = endUs;
    done.misses = missesSoFar_ - missesAtStart_;
    missesAtStart_ = missesSoFar_;
    current_ = {};
    powerSumW_ = 0.0;
    levels_ = 0;
    return done;
}
