#include "measure/ReadingMaker.h"

#include "calibration/Correction.h"
#include "measure/ReadingUncertainty.h"

#include <algorithm>

namespace {
// The spread is told from at least 32 levels, however few are averaged, and from as many as are
// averaged up to the window's size.
int SpreadWindow(int averageCount) {
    return std::max(32, averageCount);
}
} // namespace

ReadingMaker::ReadingMaker(const SharedState& state, const MeasuringOptions& options)
    : m_(state), options_(options) {}

void ReadingMaker::Restart() {
    average_.SetCount(options_.AverageCount());
    spread_.SetCount(SpreadWindow(options_.AverageCount()));
}

void ReadingMaker::FollowAveraging() {
    if (average_.Count() != options_.AverageCount()) {
        Restart();
    }
}

Reading ReadingMaker::Measured(qint64 timeUs, uint16_t count, int rule) {
    Reading reading = Unmeasured(timeUs, ReadingStatus::Ok, rule);
    reading.count = count;
    const Correction correction = Correct(m_, rule, static_cast<float>(count));
    reading.levelDbm = correction.levelDbm;
    reading.flag = correction.flag;
    reading.outsideCalibration = correction.outsideCalibration;
    if (reading.levelDbm) {
        reading.averageDbm = average_.Add(static_cast<double>(*reading.levelDbm));
        spread_.Add(static_cast<double>(*reading.levelDbm));
        const std::optional<UncertaintyBudget> budget = ReadingUncertainty(
            correction, {spread_.SpreadDb(), average_.Count(), options_.SourceReturnLossDb(),
                         options_.SensorReturnLossDb()});
        if (budget && budget->totalDb) {
            reading.uncertaintyDb = static_cast<float>(*budget->totalDb);
        }
    }
    return reading;
}

Reading ReadingMaker::Unmeasured(qint64 timeUs, ReadingStatus status, int rule) const {
    Reading reading;
    reading.timeUs = timeUs;
    reading.status = status;
    reading.range = m_.SelectedRange;
    reading.calibration = m_.Grid     ? CalibrationMode::Grid
                          : rule == 1 ? CalibrationMode::Table
                                      : CalibrationMode::Quick;
    reading.frequencyHz = m_.FrequencyHz;
    reading.meter = meter_;
    return reading;
}
