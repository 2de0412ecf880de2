#pragma once

#include "calibration/FrequencyChoice.h"
#include "ports/Prompts.h"

#include <QObject>

class QLabel;
class QWidget;

// The main window's frequency row, below the range buttons: the box the frequency is typed into
// (txtFrequency: "433M", "1.296 GHz", "145000000") and the frequency calibration in use
// (lblFrequencyCalibration). Both follow the choice however it changes, from the window, the SCPI
// server or start-up.
class FrequencyRow : public QObject {
    Q_OBJECT
public:
    // Places the row's controls in `frame` (the range buttons' frame) at `top` twips.
    FrequencyRow(QWidget* frame, int top, FrequencyChoice& choice, Prompts& prompts);

    // Asks for a frequency calibration file and uses it; one that does not load is reported and
    // the calibration in use stays.
    void OpenCalibration();
    // Makes a frequency calibration of a range calibration file: asks for the file, each range's
    // frequency and where to save the result, then uses it. A step that fails is reported and the
    // calibration in use stays.
    void ImportRangeCalibration();

private:
    void ShowCalibration();

    // Where the file dialogs open: the folder of the grid in use, or the calibration folder.
    QString GridFolder() const;
    void UseGrid(const QString& path);

    QWidget* frame_;
    FrequencyChoice& choice_;
    Prompts& prompts_;
    QLabel* calibration_ = nullptr;
};
