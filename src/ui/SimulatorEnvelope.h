#pragma once

#include "sim/EnvelopeModel.h"

#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QSpinBox;
class RfSource;

// The simulator panel's envelope: the shape the simulated input plays about its level (steady,
// two tones, keyed, Rayleigh) and the settings of the shape chosen, each change played from the
// next conversion on.
class SimulatorEnvelope : public QWidget {
    Q_OBJECT
public:
    explicit SimulatorEnvelope(RfSource& rf, QWidget* parent = nullptr);

private:
    // The setup the controls show, to the source; the settings of other shapes hidden.
    void Apply();
    // The setup the source plays, in the controls.
    void ShowPlayed();

    RfSource& rf_;
    QComboBox* shape_;
    QDoubleSpinBox* spacing_;
    QSpinBox* onMs_;
    QSpinBox* offMs_;
    QWidget* toneSettings_;
    QWidget* keyedSettings_;
};
