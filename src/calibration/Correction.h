#pragma once

#include "measure/Reading.h"
#include "measure/Uncertainty.h"
#include "state/SharedState.h"

#include <optional>

// How far a conversion lies from the calibration points it was made from, for an uncertainty that
// grows away from them.
struct GridDistance {
    // From the level read to the nearest calibration level, in dB; between two grid frequencies,
    // the larger of the two frequencies' distances. A range table's levels are its whole dBm, the
    // quick points' 0 and -40 dBm.
    double levelDb = 0.0;
    // From the frequency to the nearest grid frequency, as a ratio of at least 1 (1: on one). A
    // range's table or quick points hold no frequency: always 1, the range taken as calibrated at
    // the frequency measured.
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
    // How far from the calibration's points; empty without a level.
    std::optional<GridDistance> nearest;
    // The calibration's own uncertainty, a 95 % half-width in dB: the frequency calibration's
    // stated one, for the range tables and quick points the usual 0.1 dB.
    double calibrationUncertaintyDb = DefaultCalibrationUncertaintyDb;
};

// The count by the calibration in use at the state's frequency: the frequency calibration when
// one is loaded, otherwise the selected range's table or quick points, as the check box's state
// chooses (1: the table).
Correction Correct(const SharedState& state, int fullCalibrationState, float count);
