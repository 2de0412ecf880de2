#pragma once

#include "meter/MeterLink.h"
#include "ports/EventPump.h"
#include "ports/Prompts.h"
#include "state/SharedState.h"

#include <QString>

#include <optional>

// The calibration measurement: 32 readings back to back, their mean rounded to the nearest count
// with halves going up. Empty, with nothing touched, when the meter is not open. Stops a running
// continuous measurement (StopRequested) and lets pending events run once before measuring.
//
// A calibration point made from failed readings would skew every later level, so the first
// reading that fails or is empty ends the measurement with no value: a failed library call has
// shown its own report; otherwise one message says why.
std::optional<float> AverageReadings(SharedState& state, MeterLink& link, EventPump& pump,
                                     Prompts& prompts);

// A count as shown in the calibration windows: whole digits, no group separators ("###0").
QString CountText(float count);
