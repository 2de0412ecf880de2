#pragma once

#include "calibration/FrequencyGrid.h"

#include <QStringList>

// The frequency calibration of the simulated meter's detector, taken from its law
// (sim/DetectorLaw.h) as a calibration on a bench would take it: the R10 series of frequencies
// (1, 1.25, 1.6, 2, 2.5, 3.15, 4, 5, 6.3, 8 per decade) from 1 MHz to 5 GHz and 6 GHz, at every
// 5 dB from -80 to +15 dBm where the detector's count lies within the ADC's scale (1 to 4094),
// each count to two decimals as a mean of readings gives it.
FrequencyGrid SimulatedDetectorGrid();
// The comment lines of the file made from it.
QStringList SimulatedDetectorComments();
