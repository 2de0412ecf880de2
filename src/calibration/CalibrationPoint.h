#pragma once

#include <QString>

#include <optional>

// One point of an automatic calibration as measured.
struct CalibrationPoint {
    double frequencyHz = 0.0;
    // The level the generator was set to.
    double setLevelDbm = 0.0;
    // What the reference meter read at the same time; empty without one.
    std::optional<double> referenceLevelDbm;
    // The mean count of the point's readings and their standard deviation.
    double count = 0.0;
    double noiseCounts = 0.0;
    int readings = 0;
    // The point goes into the calibration: its count lies inside the converter's reach and
    // above the count of the level below it. Otherwise `note` says why not.
    bool used = true;
    QString note;

    // The level the calibration takes for this point: the reference's when there is one.
    double LevelDbm() const { return referenceLevelDbm.value_or(setLevelDbm); }
};
