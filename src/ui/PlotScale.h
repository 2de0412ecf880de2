#pragma once

#include <vector>

// A plot axis's range with round ends, stepped by 1, 2 or 5 times a power of ten.
struct PlotScale {
    double low = 0.0;
    double high = 1.0;
    double step = 1.0;

    // The values from low to high, step apart, where the axis is labelled.
    std::vector<double> Ticks() const;
    // The digits after the point that tell two neighbouring ticks apart.
    int Decimals() const;
};

// The smallest such range that holds `low` to `high` in at most `mostSteps` steps. A range of
// no width is widened around its value; values that are not finite give 0 to 1.
PlotScale RoundScale(double low, double high, int mostSteps);
