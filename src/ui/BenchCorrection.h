#pragma once

#include "calibration/FrequencyChoice.h"
#include "measure/LevelPresentation.h"
#include "measure/MeasuringOptions.h"
#include "ports/Prompts.h"

#include <QGroupBox>

class QDoubleSpinBox;
class QLabel;

// The bench's Correction group: the frequency measured at (the same one as the main window's), the
// total of the losses in front of the sensor at it with a button to edit them, and the return
// losses of source and sensor that each level's uncertainty takes its mismatch term from.
class BenchCorrection : public QGroupBox {
    Q_OBJECT
public:
    BenchCorrection(FrequencyChoice& frequency, LevelPresentation& presentation,
                    MeasuringOptions& options, Prompts& prompts, QWidget* parent = nullptr);

private:
    void ShowLosses();
    void ShowReturnLosses();
    QDoubleSpinBox* ReturnLossBox(const char* name);

    FrequencyChoice& frequency_;
    LevelPresentation& presentation_;
    MeasuringOptions& options_;
    Prompts& prompts_;
    QLabel* losses_ = nullptr;
    QDoubleSpinBox* sourceReturnLoss_ = nullptr;
    QDoubleSpinBox* sensorReturnLoss_ = nullptr;
};
