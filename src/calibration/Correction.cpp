#include "calibration/Correction.h"

#include "calibration/GridConversion.h"
#include "measure/LevelConversion.h"
#include "measure/RangeLimits.h"

Correction Correct(const SharedState& state, int fullCalibrationState, float count) {
    if (state.Grid) {
        return GridCorrection(*state.Grid, static_cast<double>(count), state.FrequencyHz);
    }
    Correction correction;
    correction.levelDbm = LevelByRule(state, fullCalibrationState, count);
    correction.flag = RangeFlagOf(state, fullCalibrationState, count);
    correction.frequencyHz = state.FrequencyHz;
    correction.mode = fullCalibrationState == 1 ? CalibrationMode::Table : CalibrationMode::Quick;
    return correction;
}
