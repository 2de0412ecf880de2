#include "calibration/FrequencyGrid.h"

#include "calibration/FrequencyText.h"
#include "meter/Mpsse.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace {

QString Dbm(double level) {
    return QString::number(level, 'g', 10) + QStringLiteral(" dBm");
}

GridBuild Refused(const QString& problem, std::optional<std::size_t> index = std::nullopt) {
    return {std::nullopt, problem, index};
}

} // namespace

std::size_t FrequencyGrid::PointCount() const {
    return std::accumulate(
        frequencies.begin(), frequencies.end(), std::size_t{0},
        [](std::size_t sum, const GridFrequency& f) { return sum + f.points.size(); });
}

QString GridPointProblem(const GridPoint& point) {
    if (!IsUsableFrequency(point.frequencyHz)) {
        return QStringLiteral("the frequency %1 Hz is not one from %2 to %3")
            .arg(FrequencyToText(point.frequencyHz), FormatFrequency(Frequency::MinHz),
                 FormatFrequency(Frequency::MaxHz));
    }
    if (!std::isfinite(point.levelDbm) || point.levelDbm < FrequencyGrid::MinLevelDbm ||
        point.levelDbm > FrequencyGrid::MaxLevelDbm) {
        return QStringLiteral("the level %1 dBm is not one from %2 to %3 dBm")
            .arg(point.levelDbm)
            .arg(FrequencyGrid::MinLevelDbm)
            .arg(FrequencyGrid::MaxLevelDbm);
    }
    if (!std::isfinite(point.count) || point.count < 0.0 ||
        point.count > static_cast<double>(Mpsse::CountMax)) {
        return QStringLiteral("the count %1 is not one from 0 to %2")
            .arg(point.count)
            .arg(Mpsse::CountMax);
    }
    if (!point.date.isValid()) {
        return QStringLiteral("the point has no valid date");
    }
    if (point.reference.size() > FrequencyGrid::MaxReferenceLength) {
        return QStringLiteral("the reference is longer than %1 characters")
            .arg(FrequencyGrid::MaxReferenceLength);
    }
    if (std::any_of(point.reference.begin(), point.reference.end(),
                    [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; })) {
        return QStringLiteral("the reference holds a line break or another control character");
    }
    return QString();
}

QString UncertaintyProblem(double uncertaintyDb) {
    if (!std::isfinite(uncertaintyDb) || uncertaintyDb < 0.0 ||
        uncertaintyDb > FrequencyGrid::MaxUncertaintyDb) {
        return QStringLiteral("the uncertainty %1 dB is not one from 0 to %2 dB")
            .arg(uncertaintyDb)
            .arg(FrequencyGrid::MaxUncertaintyDb);
    }
    return QString();
}

GridBuild BuildGrid(const std::vector<GridPoint>& points, double uncertaintyDb) {
    if (const QString problem = UncertaintyProblem(uncertaintyDb); !problem.isEmpty()) {
        return Refused(problem);
    }
    // Point indices by frequency, each frequency's in the order given.
    std::map<double, std::vector<std::size_t>> byFrequency;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (const QString problem = GridPointProblem(points[i]); !problem.isEmpty()) {
            return Refused(problem, i);
        }
        std::vector<std::size_t>& indices = byFrequency[points[i].frequencyHz];
        if (byFrequency.size() > static_cast<std::size_t>(FrequencyGrid::MaxFrequencies)) {
            return Refused(QStringLiteral("the grid has more than %1 frequencies")
                               .arg(FrequencyGrid::MaxFrequencies),
                           i);
        }
        if (indices.size() >= static_cast<std::size_t>(FrequencyGrid::MaxPointsPerFrequency)) {
            return Refused(QStringLiteral("%1 has more than %2 points")
                               .arg(FormatFrequency(points[i].frequencyHz))
                               .arg(FrequencyGrid::MaxPointsPerFrequency),
                           i);
        }
        indices.push_back(i);
    }
    if (byFrequency.empty()) {
        return Refused(QStringLiteral("the grid has no points"));
    }
    FrequencyGrid grid;
    grid.uncertaintyDb = uncertaintyDb;
    for (auto& [hz, indices] : byFrequency) {
        if (indices.size() < static_cast<std::size_t>(FrequencyGrid::MinPointsPerFrequency)) {
            return Refused(QStringLiteral("%1 has only one point; a frequency needs at least %2")
                               .arg(FormatFrequency(hz))
                               .arg(FrequencyGrid::MinPointsPerFrequency),
                           indices.front());
        }
        std::stable_sort(indices.begin(), indices.end(), [&points](std::size_t a, std::size_t b) {
            return points[a].levelDbm < points[b].levelDbm;
        });
        GridFrequency frequency{hz, {}};
        frequency.points.reserve(indices.size());
        for (std::size_t k = 0; k < indices.size(); ++k) {
            const GridPoint& point = points[indices[k]];
            if (k > 0) {
                const GridPoint& below = points[indices[k - 1]];
                if (point.levelDbm == below.levelDbm) {
                    return Refused(QStringLiteral("%1 has the level %2 twice")
                                       .arg(FormatFrequency(hz), Dbm(point.levelDbm)),
                                   std::max(indices[k], indices[k - 1]));
                }
                if (point.count <= below.count) {
                    return Refused(
                        QStringLiteral("at %1 the count %2 at %3 is not above the count %4 at "
                                       "%5: counts must rise with the level")
                            .arg(FormatFrequency(hz))
                            .arg(point.count)
                            .arg(Dbm(point.levelDbm))
                            .arg(below.count)
                            .arg(Dbm(below.levelDbm)),
                        std::max(indices[k], indices[k - 1]));
                }
            }
            frequency.points.push_back(point);
        }
        grid.frequencies.push_back(std::move(frequency));
    }
    return {std::move(grid), QString(), std::nullopt};
}
