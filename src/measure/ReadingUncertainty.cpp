/*
 * Joins a conversion's correction with a reading's spread, averaging count and return losses into
 * the inputs of LevelUncertainty, and gives no budget until there are a level, a nearest
 * calibration point and a spread.
 */
#include "measure/ReadingUncertainty.h"

UncertaintyInputs UncertaintyInputsOf(const Correction& correction,
                                      const ReadingUncertaintyInputs& reading) {
    UncertaintyInputs inputs;
    inputs.calibrationDb = correction.calibrationUncertaintyDb;
    if (correction.nearest) {
        inputs.levelDistanceDb = correction.nearest->levelDb;
        inputs.frequencyRatio = correction.nearest->frequencyRatio;
    }
    // A return loss not entered becomes infinite: its reflection is then 0, and so is the mismatch
    // share.
    inputs.sourceReturnLossDb = reading.sourceReturnLossDb.value_or(PerfectMatchReturnLossDb);
    inputs.sensorReturnLossDb = reading.sensorReturnLossDb.value_or(PerfectMatchReturnLossDb);
    inputs.readingSpreadDb = reading.readingSpreadDb;
    inputs.averagingCount = reading.averagingCount;
    return inputs;
}

std::optional<UncertaintyBudget> ReadingUncertainty(const Correction& correction,
                                                    const ReadingUncertaintyInputs& reading) {
    if (!correction.levelDbm || !correction.nearest || !reading.readingSpreadDb) {
        return std::nullopt;
    }
    return LevelUncertainty(UncertaintyInputsOf(correction, reading));
}
