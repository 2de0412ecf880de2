#include "logbook/ReadingDecimator.h"

#include "measure/Power.h"

#include <algorithm>
#include <cmath>

void ReadingDecimator::Set(Decimation mode, int n) {
    mode_ = mode;
    factor_ = std::clamp(n, 1, MaxFactor);
    Restart();
}

void ReadingDecimator::Restart() {
    seen_ = 0;
    countSum_ = 0;
    wattsSum_ = 0.0;
    levels_ = 0;
    over_ = false;
    under_ = false;
}

std::optional<Reading> ReadingDecimator::Take(const Reading& reading) {
    if (mode_ == Decimation::EveryReading || factor_ == 1) {
        return reading;
    }
    ++seen_;
    if (mode_ == Decimation::EveryNth) {
        if (seen_ < factor_) {
            return std::nullopt;
        }
        seen_ = 0;
        return reading;
    }
    countSum_ += reading.count;
    over_ = over_ || reading.flag == RangeFlag::Over;
    under_ = under_ || reading.flag == RangeFlag::Under;
    if (reading.levelDbm && std::isfinite(*reading.levelDbm)) {
        wattsSum_ += DbmToWatts(static_cast<double>(*reading.levelDbm));
        ++levels_;
    }
    if (seen_ < factor_) {
        return std::nullopt;
    }
    Reading mean = reading;
    mean.count = static_cast<uint16_t>((countSum_ + static_cast<uint64_t>(seen_) / 2) /
                                       static_cast<uint64_t>(seen_));
    mean.levelDbm = levels_ > 0 && wattsSum_ > 0.0
                        ? std::optional<float>(static_cast<float>(WattsToDbm(wattsSum_ / levels_)))
                        : std::nullopt;
    mean.flag = over_ ? RangeFlag::Over : under_ ? RangeFlag::Under : RangeFlag::None;
    Restart();
    return mean;
}
