#pragma once

#include "measure/LevelLimits.h"

#include <QGroupBox>

class QCheckBox;
class QLabel;
class QLineEdit;

// The pass/fail limits: on or off, the upper and lower levels in dBm (empty: no such limit), the
// readings that failed since the last reset, and an optional beep when the level starts failing.
// The limits live in the shared LevelLimits, so a remote change shows here.
class BenchLimits : public QGroupBox {
    Q_OBJECT
public:
    explicit BenchLimits(LevelLimits& limits, QWidget* parent = nullptr);

    // The failure count changes with every reading: the bench shows it once a frame.
    void ShowCount();

private:
    void ShowLimits();
    // The box's text as a limit: empty is none. Text that is no level within +-300 dBm changes
    // nothing: the limit in use shows again.
    void ApplyLevel(QLineEdit* box, bool upper);

    LevelLimits& limits_;
    QCheckBox* enabled_;
    QLineEdit* upper_;
    QLineEdit* lower_;
    QLabel* failures_;
    QCheckBox* beep_;
};
