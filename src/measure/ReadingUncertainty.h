#pragma once

#include "calibration/Correction.h"
#include "measure/Uncertainty.h"

#include <optional>

// What a level's uncertainty is made of, for a conversion: the calibration's own uncertainty and
// its distance from the calibration's points, the spread of single readings and the averaging
// count, and the return losses entered (none: no mismatch term).
struct ReadingUncertaintyInputs {
    std::optional<double> readingSpreadDb;
    int averagingCount = 1;
    std::optional<double> sourceReturnLossDb;
    std::optional<double> sensorReturnLossDb;
};

UncertaintyInputs UncertaintyInputsOf(const Correction& correction,
                                      const ReadingUncertaintyInputs& reading);

// The budget of a converted level; empty without a level or while the spread is unknown.
std::optional<UncertaintyBudget> ReadingUncertainty(const Correction& correction,
                                                    const ReadingUncertaintyInputs& reading);
