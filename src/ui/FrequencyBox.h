#pragma once

#include "calibration/FrequencyChoice.h"
#include "ports/Prompts.h"

#include <QLineEdit>

// A box the frequency measured at is typed into ("433M", "1.296 GHz", "145000000"). It takes a
// frequency when typing ends and shows the one in use however it changes, from here or elsewhere;
// what is no frequency is told and the frequency in use stays.
class FrequencyBox : public QLineEdit {
    Q_OBJECT
public:
    FrequencyBox(FrequencyChoice& choice, Prompts& prompts, QWidget* parent = nullptr);

private:
    void OnEdited();
    void ShowFrequency();

    FrequencyChoice& choice_;
    Prompts& prompts_;
};
