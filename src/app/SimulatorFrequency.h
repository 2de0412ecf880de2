#pragma once

#include "calibration/FrequencyChoice.h"
#include "sim/SimulatedD2xx.h"

// Ties the simulated meter to a front end: its input is at the program's frequency, now and
// whenever it changes, and the frequency calibration of its detector that the program carries is
// used when the user has chosen none. Called before the front end loads its settings.
void AttachSimulator(FrequencyChoice& choice, SimulatedD2xx& simulator);
