#pragma once

#include <limits>
#include <optional>

// How far a level may be from the true one: the half-width, in dB, of an interval that holds the
// true level with a probability of about 95 %.
//
// Each contribution below is turned into a standard uncertainty u (one standard deviation) as its
// distribution says; the u are combined root-sum-square and the sum multiplied by the coverage
// factor k = 1.96, that of a normal distribution at 95 %. A term's share in the budget is k u, so
// the shares too combine root-sum-square to the total. (A share can exceed what its own term
// could ever be, as the mismatch's does: it is a share of the combined interval, not an interval
// of its own.)
//
// (a) Calibration: the calibration's own uncertainty, stated as a 95 % half-width U as a
//     certificate states it; normal, u = U / 1.96. 0.1 dB unless the calibration says otherwise.
// (b) Interpolation: the calibration is exact at its points; between them a straight line stands
//     for the detector's curve, and past the ends of the grid the end's correction is held. The
//     error this may add is bounded by a limit that is zero at a grid point and grows in
//     proportion to the distance to the nearest point: it is largest midway between points and
//     keeps growing past the ends. There are two such terms, independent of each other:
//       level:     limit = LevelSlopeDbPerDb x (dB to the nearest calibration level)
//       frequency: limit = FrequencySlopeDbPerOctave x |log2(f / nearest calibration frequency)|
//     Each limit bounds a rectangular distribution, u = limit / sqrt(3). The slopes' defaults,
//     0.05 dB per dB and 0.2 dB per octave, give 0.025 dB midway between the 1 dB points of a
//     level table, 0.25 dB midway between points 10 dB apart, and 0.1 dB midway between
//     frequencies an octave apart.
// (c) Mismatch: with source and sensor return losses RLs and RLl, |G| = 10^(-RL/20), the level
//     lies between 20 log10(1 - |Gs||Gl|) and 20 log10(1 + |Gs||Gl|) of the matched one. With
//     the phases unknown the error is U-shaped between those limits: u = (the larger limit's
//     magnitude) / sqrt(2). A return loss not known is best entered as a worst case; an infinite
//     one is a perfect match.
// (d) Noise: the spread s (standard deviation) of single readings, in dB, and the averaging count
//     n of the level shown: u = s / sqrt(n).

constexpr double CoverageFactor = 1.96;
constexpr double DefaultCalibrationUncertaintyDb = 0.1;
constexpr double PerfectMatchReturnLossDb = std::numeric_limits<double>::infinity();

struct InterpolationLaw {
    double levelSlopeDbPerDb = 0.05;
    double frequencySlopeDbPerOctave = 0.2;
};

struct UncertaintyInputs {
    // (a) The 95 % half-width, 0 or more.
    double calibrationDb = DefaultCalibrationUncertaintyDb;
    // (b) How far the conversion point is from the nearest calibration level (dB, either sign)
    // and the ratio of its frequency to the nearest calibration frequency (above 0, either way
    // round), and the law for them.
    double levelDistanceDb = 0.0;
    double frequencyRatio = 1.0;
    InterpolationLaw interpolation;
    // (c) Above 0 dB; infinite for a perfect match.
    double sourceReturnLossDb = PerfectMatchReturnLossDb;
    double sensorReturnLossDb = PerfectMatchReturnLossDb;
    // (d) The spread of single readings (0 or more), empty while too few readings have come to
    // tell, and the averaging count (1 or more).
    std::optional<double> readingSpreadDb;
    int averagingCount = 1;
};

// Each term's share (k u) and the total, all in dB.
struct UncertaintyBudget {
    double calibrationDb = 0.0;
    double levelInterpolationDb = 0.0;
    double frequencyInterpolationDb = 0.0;
    double mismatchDb = 0.0;
    // Empty while the spread is not known, and so is the total: a total without the noise would
    // claim too much.
    std::optional<double> noiseDb;
    std::optional<double> totalDb;
};

// Empty when an input is outside the range given above.
std::optional<UncertaintyBudget> LevelUncertainty(const UncertaintyInputs& inputs);

// The mismatch limits of (c), in dB: upper above 0, lower below it (-infinity when both
// reflections are total).
struct MismatchLimits {
    double upperDb = 0.0;
    double lowerDb = 0.0;
};

// Return losses 0 dB or more; infinite for a perfect match.
MismatchLimits MismatchLimitsDb(double sourceReturnLossDb, double sensorReturnLossDb);
