#pragma once

#include <QWidget>

#include <cstddef>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class SimulatedD2xx;
class SimulatedDriver;
class SimulatedGenerator;

// A small window beside the main window in --simulate runs: the level applied to the meter's
// input, the ADC's power, the module's USB plug, and a one-shot failure of the next library call.
// With several modules on the simulated bus, a chooser picks the module whose input, ADC and plug
// the controls show and set. Closing its window hides it; Present() shows it again.
class SimulatorPanel : public QWidget {
    Q_OBJECT
public:
    explicit SimulatorPanel(SimulatedDriver& driver, QWidget* parent = nullptr);
    explicit SimulatorPanel(SimulatedD2xx& simulator, QWidget* parent = nullptr);

    // Shows the panel again after its window was closed, or brings it to the front.
    void Present();
    // A simulated signal generator drives the input: the level is shown, not set, and one line
    // tells the generator's state as it changes.
    void FollowGenerator(const SimulatedGenerator& generator);

private:
    void ShowLevel(double levelDbm);
    // The controls show the chosen module's input, ADC and plug.
    void ShowModule();
    void ArmFault();

    SimulatedDriver& driver_;
    // The module the controls act on.
    std::size_t module_ = 0;
    QComboBox* moduleChoice_ = nullptr;
    QSlider* levelSlider_;
    QDoubleSpinBox* levelBox_;
    QCheckBox* adcPower_;
    QCheckBox* moduleAttached_;
    QDoubleSpinBox* conversion_;
    QComboBox* failFunction_;
    QSpinBox* failStatus_;
    QPushButton* arm_;
    QLabel* armed_;
    QLabel* generator_ = nullptr;
};
