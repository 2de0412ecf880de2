#pragma once

#include "calibration/FrequencyChoice.h"
#include "ports/Prompts.h"

#include <QObject>

class QLabel;
class QLineEdit;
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

private:
    void OnEdited();
    void ShowFrequency();
    void ShowCalibration();

    FrequencyChoice& choice_;
    Prompts& prompts_;
    QLineEdit* box_ = nullptr;
    QLabel* calibration_ = nullptr;
};
