#pragma once

#include "calibration/FrequencyGrid.h"
#include "ports/Prompts.h"
#include "state/SettingsStore.h"
#include "state/SharedState.h"

#include <QObject>
#include <QString>

// The frequency the meter measures at and the frequency calibration in use, kept in the shared
// state (where the conversion reads them) and in the settings store. Every front end changes them
// here, so the window, the headless run, the SCPI server and the simulated meter's input all
// follow one value.
class FrequencyChoice : public QObject {
    Q_OBJECT
public:
    FrequencyChoice(SharedState& state, SettingsStore& store);

    // The grid used when the user has chosen none (the simulated meter's); empty for none.
    void SetDefaultGrid(const QString& path) { defaultGrid_ = path; }

    // Reads the stored frequency: the default when absent or not a frequency (SettingsCheck tells
    // the user).
    void LoadFrequency();
    // Loads the stored choice of calibration: the grid file named, the range tables when the name
    // is empty, the default grid when nothing is stored. A grid that does not load is reported in
    // one message; the range tables are used instead and the stored choice is kept.
    void LoadCalibration(Prompts& prompts);

    double FrequencyHz() const { return state_.FrequencyHz; }
    // Takes and stores a usable frequency (FrequencyText.h); false, nothing changed, otherwise.
    bool SetFrequencyHz(double hz);

    // Loads the grid in `path` and uses it, storing the choice when `remember`. On failure
    // nothing changes and the error (file, line, what is wrong) is given; empty on success.
    QString OpenGrid(const QString& path, bool remember);
    // Back to the range tables, storing the choice when `remember`.
    void UseRangeTables(bool remember);

    bool HasGrid() const { return state_.Grid != nullptr; }
    // The grid file in use; empty with the range tables.
    QString GridFileName() const { return state_.GridFileName; }
    // For people: the grid file's name (marked when built into the program), or that the range
    // tables are in use.
    QString Description() const;

signals:
    void frequencyChanged(double hz);
    void calibrationChanged();

private:
    SharedState& state_;
    SettingsStore& store_;
    QString defaultGrid_;
};
