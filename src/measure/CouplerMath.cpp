#include "measure/CouplerMath.h"

#include "measure/LevelText.h"
#include "measure/Power.h"

#include <cmath>
#include <limits>

namespace {

constexpr double Infinite = std::numeric_limits<double>::infinity();

} // namespace

std::optional<double> RatioDb(std::optional<double> levelDbm, std::optional<double> referenceDbm) {
    if (!levelDbm || !referenceDbm) {
        return std::nullopt;
    }
    return *levelDbm - *referenceDbm;
}

double LineLevelDbm(double portLevelDbm, double couplingDb) {
    return portLevelDbm + couplingDb;
}

double ReflectionFromLevels(double forwardDbm, double reflectedDbm) {
    // |Γ|² is the ratio of the powers.
    return std::pow(10.0, (reflectedDbm - forwardDbm) / 20.0);
}

double ReturnLossDb(double reflection) {
    return reflection > 0.0 ? -20.0 * std::log10(reflection) : Infinite;
}

double Swr(double reflection) {
    return reflection < 1.0 ? (1.0 + reflection) / (1.0 - reflection) : Infinite;
}

double MismatchLossDb(double reflection) {
    return reflection < 1.0 ? -10.0 * std::log10(1.0 - reflection * reflection) : Infinite;
}

LineReadout ReadLine(std::optional<double> forwardPortDbm, std::optional<double> reflectedPortDbm,
                     const CouplerPorts& ports) {
    LineReadout line;
    if (forwardPortDbm) {
        line.forwardDbm = LineLevelDbm(*forwardPortDbm, ports.forwardCouplingDb);
    }
    if (reflectedPortDbm) {
        line.reflectedDbm = LineLevelDbm(*reflectedPortDbm, ports.reflectedCouplingDb);
    }
    if (!line.forwardDbm || !line.reflectedDbm) {
        return line;
    }
    // The return loss straight from the levels, so that it stays exact where |Γ| rounds.
    line.returnLossDb = *line.forwardDbm - *line.reflectedDbm;
    const double reflection = ReflectionFromLevels(*line.forwardDbm, *line.reflectedDbm);
    line.reflection = reflection;
    line.swr = Swr(reflection);
    line.mismatchLossDb = MismatchLossDb(reflection);
    line.netWatts = DbmToWatts(*line.forwardDbm) - DbmToWatts(*line.reflectedDbm);
    line.state = reflection < 1.0 ? ReflectionState::Partial : ReflectionState::Total;
    return line;
}

QString SwrText(std::optional<double> swr) {
    if (!swr || std::isnan(*swr)) {
        return NoValueText;
    }
    if (std::isinf(*swr)) {
        return QStringLiteral("\u221e");
    }
    return QString::number(*swr, 'f', 2);
}
