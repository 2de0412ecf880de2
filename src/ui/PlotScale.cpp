#include "ui/PlotScale.h"

#include <algorithm>
#include <array>
#include <cmath>

std::vector<double> PlotScale::Ticks() const {
    std::vector<double> ticks;
    // Counted, not added up, so a long axis gathers no rounding error.
    const auto steps = static_cast<int>(std::lround((high - low) / step));
    for (int i = 0; i <= steps; ++i) {
        ticks.push_back(low + step * i);
    }
    return ticks;
}

int PlotScale::Decimals() const {
    return std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
}

PlotScale RoundScale(double low, double high, int mostSteps) {
    if (!std::isfinite(low) || !std::isfinite(high)) {
        return {};
    }
    if (low > high) {
        std::swap(low, high);
    }
    if (high - low < 1e-12) {
        const double half = std::max(std::fabs(low) * 0.05, 0.5);
        low -= half;
        high += half;
    }
    mostSteps = std::max(mostSteps, 1);
    const double rough = (high - low) / mostSteps;
    double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (;;) {
        for (const double factor : std::array{1.0, 2.0, 5.0}) {
            const double step = factor * power;
            const double from = std::floor(low / step + 1e-9) * step;
            const double to = std::ceil(high / step - 1e-9) * step;
            if ((to - from) / step <= mostSteps + 1e-9) {
                return {from, to, step};
            }
        }
        power *= 10.0;
    }
}
