#pragma once

#include "state/FrequencySpan.h"

// The detector's response in one frequency range at the reference frequency: a straight line in
// dBm.
struct DetectorCurve {
    double countAtMinus80 = 200.0;
    double countsPerDb = 40.0;
};

// How the simulated log detector's response drifts with frequency, as a real one's does: its slope
// and its intercept are smooth, low-order functions of x = log10(f / ReferenceFrequencyHz).
//
//   slope factor       s(x) = 1 - 0.04 x - 0.02 x^2          (times the curve's counts per dB)
//   intercept shift    d(x) = -2.0 x + 0.5 x^2  dB
//   count(L, f)        = countAtMinus80 + countsPerDb * s(x) * (L + 80 - d(x))
//
// so a level L at frequency f reads as the reference frequency's curve reads L - d(x), with the
// slope s(x) times steeper. At the reference frequency (x = 0) the curve is the range's own, 200
// counts at -80 dBm rising 40 counts per dB by default: the starter calibrations hold there.
// Towards 1 MHz the slope flattens to 0.94 times and the intercept rises by 10.5 dB; at 6 GHz the
// slope is 0.957 times and the intercept 1.25 dB lower. The law is defined from LowestHz to
// HighestHz; beyond them the nearest end's response holds.
namespace DetectorLaw {

constexpr double ReferenceFrequencyHz = Frequency::DefaultHz;
constexpr double LowestHz = 1e6;
constexpr double HighestHz = 6e9;
// The frequency calibration of this law that the program carries (made by wattline_sim_grid).
inline constexpr char GridPath[] = ":/wattline/simulated-detector.fcal";

double SlopeFactor(double frequencyHz);
double InterceptShiftDb(double frequencyHz);
// The count of `levelDbm` at `frequencyHz` on `atReference`, neither rounded nor held within the
// ADC's scale.
double Counts(const DetectorCurve& atReference, double levelDbm, double frequencyHz);

} // namespace DetectorLaw
