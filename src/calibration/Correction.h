#pragma once

#include "measure/Reading.h"
#include "state/SharedState.h"

#include <optional>

// How far a conversion on the frequency calibration lies from the points it was made from, for an
// uncertainty that grows away from them.
struct GridDistance {
    // From the level read to the nearest calibration level, in dB; between two grid frequencies,
    // the larger of the two frequencies' distances.
    double levelDb = 0.0;
    // From the frequency to the nearest grid frequency, as a ratio of at least 1 (1: on one).
    double frequencyRatio = 1.0;
};

// A count turned into a level by the calibration in use, with what the level can be trusted for.
struct Correction {
    // Empty where the calibration has no level for the count.
    std::optional<float> levelDbm;
    // Beyond the calibration's points at this frequency (or at the ADC's full scale).
    RangeFlag flag = RangeFlag::None;
    // The frequency lies outside the frequency calibration's span: the nearest end's levels are
    // used, uncorrected for the difference.
    bool outsideCalibration = false;
    double frequencyHz = 0.0;
    CalibrationMode mode = CalibrationMode::Quick;
    // Only for the frequency calibration: how far from its points, and its own uncertainty in dB.
    std::optional<GridDistance> nearest;
    std::optional<double> gridUncertaintyDb;
};

// The count by the calibration in use at the state's frequency: the frequency calibration when
// one is loaded, otherwise the selected range's table or quick points, as the check box's state
// chooses (1: the table).
Correction Correct(const SharedState& state, int fullCalibrationState, float count);
