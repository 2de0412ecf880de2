#pragma once

#include "measure/LevelPresentation.h"

#include <QGroupBox>

#include <array>

class QDoubleSpinBox;

// Each range's offset in dB, the attenuator or coupler in front of the sensor, kept in the
// settings store by the shared LevelPresentation.
class BenchOffsets : public QGroupBox {
    Q_OBJECT
public:
    explicit BenchOffsets(LevelPresentation& presentation, QWidget* parent = nullptr);

private:
    void ShowOffsets();

    LevelPresentation& presentation_;
    std::array<QDoubleSpinBox*, 4> offsets_{};
};
