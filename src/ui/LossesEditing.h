#pragma once

#include "measure/LevelPresentation.h"
#include "ports/Prompts.h"

class QWidget;

// Losses in front of the sensor…: the losses dialog on the stack in use, its total shown at
// `frequencyHz`. The stack OK saves is used from then on, and its file named in the settings;
// Cancel changes nothing.
void EditLosses(LevelPresentation& presentation, double frequencyHz, Prompts& prompts,
                QWidget* owner);
