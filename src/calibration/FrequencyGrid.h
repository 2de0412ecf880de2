#pragma once

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

// One calibration point: at `frequencyHz`, the reference applied `levelDbm` and the meter read
// `count` (a mean of readings may be fractional); when, and against what (free text: "generator",
// a reference meter's name).
struct GridPoint {
    double frequencyHz = 0.0;
    double levelDbm = 0.0;
    double count = 0.0;
    QDate date;
    QString reference;
};

// The points of one frequency, by rising level; their counts rise with it.
struct GridFrequency {
    double frequencyHz = 0.0;
    std::vector<GridPoint> points;
};

// A calibration of the meter against frequency and level: any number of frequencies, each with
// its own calibration levels, and the calibration's own uncertainty in dB.
struct FrequencyGrid {
    // Bounds that keep a file's size and the conversion's work small.
    static constexpr int MaxFrequencies = 1000;
    static constexpr int MaxPointsPerFrequency = 500;
    static constexpr int MinPointsPerFrequency = 2;
    static constexpr double MinLevelDbm = -150.0;
    static constexpr double MaxLevelDbm = 60.0;
    static constexpr qsizetype MaxReferenceLength = 200;
    static constexpr double DefaultUncertaintyDb = 0.1;
    static constexpr double MaxUncertaintyDb = 20.0;

    // By rising frequency.
    std::vector<GridFrequency> frequencies;
    double uncertaintyDb = DefaultUncertaintyDb;

    std::size_t PointCount() const;
};

// The outcome of putting points together into a grid: the grid, or why not and, when one point is
// to blame, its index in the list given.
struct GridBuild {
    std::optional<FrequencyGrid> grid;
    QString problem;
    std::optional<std::size_t> pointIndex;
};

// Why one point cannot be part of a grid (a frequency, level or count out of bounds or not a
// number, no date, a reference too long or with line breaks); empty when it can.
QString GridPointProblem(const GridPoint& point);
// Empty when `uncertaintyDb` can be a grid's uncertainty: finite, 0 to MaxUncertaintyDb.
QString UncertaintyProblem(double uncertaintyDb);

// Sorts the points into frequencies and levels and checks every bound: at least one frequency,
// at most MaxFrequencies; per frequency MinPointsPerFrequency to MaxPointsPerFrequency points,
// no level twice, counts rising strictly with the level.
GridBuild BuildGrid(const std::vector<GridPoint>& points, double uncertaintyDb);
