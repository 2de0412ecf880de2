#include "calibration/GridConversion.h"

#include "meter/Mpsse.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

struct ColumnLevel {
    double levelDbm = 0.0;
    RangeFlag flag = RangeFlag::None;
    double nearestDb = 0.0;
};

// Empty for a frequency with fewer than two points or counts that do not rise, which no grid
// that was built and checked holds.
std::optional<ColumnLevel> LevelAt(const GridFrequency& frequency, double count) {
    const std::vector<GridPoint>& points = frequency.points;
    if (points.size() < 2) {
        return std::nullopt;
    }
    const auto above =
        std::lower_bound(points.begin(), points.end(), count,
                         [](const GridPoint& point, double value) { return point.count < value; });
    // The segment used: the one holding the count, or the end one extended.
    const std::size_t upper = std::clamp<std::size_t>(
        static_cast<std::size_t>(above - points.begin()), 1, points.size() - 1);
    const GridPoint& a = points[upper - 1];
    const GridPoint& b = points[upper];
    if (!(b.count > a.count)) {
        return std::nullopt;
    }
    ColumnLevel result;
    result.levelDbm =
        a.levelDbm + (count - a.count) * (b.levelDbm - a.levelDbm) / (b.count - a.count);
    result.nearestDb =
        std::min(std::fabs(result.levelDbm - a.levelDbm), std::fabs(result.levelDbm - b.levelDbm));
    if (count >= static_cast<double>(Mpsse::CountMax) || count > points.back().count) {
        result.flag = RangeFlag::Over;
    } else if (count < points.front().count) {
        result.flag = RangeFlag::Under;
    }
    return result;
}

RangeFlag EitherFlag(RangeFlag a, RangeFlag b) {
    if (a == RangeFlag::Over || b == RangeFlag::Over) {
        return RangeFlag::Over;
    }
    return a == RangeFlag::Under || b == RangeFlag::Under ? RangeFlag::Under : RangeFlag::None;
}

Correction FromColumn(const FrequencyGrid& grid, const std::optional<ColumnLevel>& level,
                      double frequencyHz, double ratio, bool outside) {
    Correction correction;
    correction.outsideCalibration = outside;
    correction.frequencyHz = frequencyHz;
    correction.mode = CalibrationMode::Grid;
    correction.calibrationUncertaintyDb = grid.uncertaintyDb;
    if (level) {
        correction.levelDbm = static_cast<float>(level->levelDbm);
        correction.flag = level->flag;
        correction.nearest = GridDistance{level->nearestDb, ratio};
    }
    return correction;
}

} // namespace

Correction GridCorrection(const FrequencyGrid& grid, double count, double frequencyHz) {
    const std::vector<GridFrequency>& columns = grid.frequencies;
    if (columns.empty()) {
        return FromColumn(grid, std::nullopt, frequencyHz, 1.0, true);
    }
    const auto above = std::lower_bound(
        columns.begin(), columns.end(), frequencyHz,
        [](const GridFrequency& column, double hz) { return column.frequencyHz < hz; });
    if (above == columns.begin()) {
        const GridFrequency& lowest = columns.front();
        return FromColumn(grid, LevelAt(lowest, count), frequencyHz,
                          lowest.frequencyHz / frequencyHz, frequencyHz < lowest.frequencyHz);
    }
    if (above == columns.end()) {
        const GridFrequency& highest = columns.back();
        return FromColumn(grid, LevelAt(highest, count), frequencyHz,
                          frequencyHz / highest.frequencyHz, true);
    }
    if (above->frequencyHz == frequencyHz) {
        return FromColumn(grid, LevelAt(*above, count), frequencyHz, 1.0, false);
    }
    const GridFrequency& low = *(above - 1);
    const GridFrequency& high = *above;
    const std::optional<ColumnLevel> a = LevelAt(low, count);
    const std::optional<ColumnLevel> b = LevelAt(high, count);
    const double ratio = std::min(frequencyHz / low.frequencyHz, high.frequencyHz / frequencyHz);
    if (!a || !b) {
        return FromColumn(grid, std::nullopt, frequencyHz, ratio, false);
    }
    const double t =
        std::log(frequencyHz / low.frequencyHz) / std::log(high.frequencyHz / low.frequencyHz);
    ColumnLevel between;
    between.levelDbm = a->levelDbm + t * (b->levelDbm - a->levelDbm);
    between.flag = EitherFlag(a->flag, b->flag);
    between.nearestDb = std::max(a->nearestDb, b->nearestDb);
    return FromColumn(grid, between, frequencyHz, ratio, false);
}
