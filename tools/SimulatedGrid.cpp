#include "SimulatedGrid.h"

#include "sim/DetectorLaw.h"

#include <array>
#include <cmath>

namespace {

constexpr std::array<double, 10> R10{1.0, 1.25, 1.6, 2.0, 2.5, 3.15, 4.0, 5.0, 6.3, 8.0};

std::vector<double> Frequencies() {
    std::vector<double> hz;
    for (double decade = DetectorLaw::LowestHz; decade < DetectorLaw::HighestHz; decade *= 10.0) {
        for (const double step : R10) {
            if (decade * step < DetectorLaw::HighestHz) {
                hz.push_back(std::round(decade * step));
            }
        }
    }
    hz.push_back(DetectorLaw::HighestHz);
    return hz;
}

} // namespace

FrequencyGrid SimulatedDetectorGrid() {
    const QDate date(2025, 1, 1);
    const QString reference = QStringLiteral("simulated detector law");
    std::vector<GridPoint> points;
    for (const double hz : Frequencies()) {
        for (int level = -80; level <= 15; level += 5) {
            const double counts = DetectorLaw::Counts(DetectorCurve{}, level, hz);
            if (counts >= 1.0 && counts <= 4094.0) {
                points.push_back({hz, static_cast<double>(level),
                                  std::round(counts * 100.0) / 100.0, date, reference});
            }
        }
    }
    return *BuildGrid(points, FrequencyGrid::DefaultUncertaintyDb).grid;
}

QStringList SimulatedDetectorComments() {
    return {
        QStringLiteral("The simulated meter's detector, from its law in src/sim/DetectorLaw.h."),
        QStringLiteral("Made by wattline_sim_grid (tools/SimulatedGrid.cpp); do not edit.")};
}
