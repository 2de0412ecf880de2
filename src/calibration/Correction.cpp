#include "calibration/Correction.h"

#include "calibration/GridConversion.h"
#include "measure/LevelConversion.h"
#include "measure/RangeLimits.h"

#include <algorithm>
#include <cmath>

namespace {

// The table's points are the whole dBm from -80 to +13; beyond them the nearest end is.
double TableDistanceDb(double levelDbm) {
    constexpr double lowest = -80.0;
    constexpr double highest = lowest + SharedState::CalTableSize - 1;
    const double nearest = std::clamp(std::round(levelDbm), lowest, highest);
    return std::fabs(levelDbm - nearest);
}

// The quick points stand at 0 and -40 dBm.
double QuickDistanceDb(double levelDbm) {
    return std::min(std::fabs(levelDbm), std::fabs(levelDbm + 40.0));
}

} // namespace

Correction Correct(const SharedState& state, int fullCalibrationState, float count) {
    if (state.Grid) {
        return GridCorrection(*state.Grid, static_cast<double>(count), state.FrequencyHz);
    }
    Correction correction;
    correction.levelDbm = LevelByRule(state, fullCalibrationState, count);
    correction.flag = RangeFlagOf(state, fullCalibrationState, count);
    correction.frequencyHz = state.FrequencyHz;
    correction.mode = fullCalibrationState == 1 ? CalibrationMode::Table : CalibrationMode::Quick;
    if (correction.levelDbm) {
        const auto level = static_cast<double>(*correction.levelDbm);
        correction.nearest =
            GridDistance{correction.mode == CalibrationMode::Table ? TableDistanceDb(level)
                                                                   : QuickDistanceDb(level),
                         1.0};
    }
    return correction;
}
