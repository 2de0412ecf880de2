#include "calibration/FrequencyText.h"

#include <QLocale>
#include <QRegularExpression>

#include <array>
#include <cmath>

namespace {

struct Unit {
    double hz;
    const char* name;
};

constexpr std::array<Unit, 4> Units{{{1e9, "GHz"}, {1e6, "MHz"}, {1e3, "kHz"}, {1.0, "Hz"}}};

double Multiplier(QChar prefix) {
    switch (prefix.toLower().unicode()) {
    case 'k':
        return 1e3;
    case 'm':
        // Nobody tunes a power meter to millihertz: "433m" means 433 MHz.
        return 1e6;
    case 'g':
        return 1e9;
    default:
        return 1.0;
    }
}

} // namespace

bool IsUsableFrequency(double hz) {
    return std::isfinite(hz) && hz >= Frequency::MinHz && hz <= Frequency::MaxHz;
}

std::optional<double> ParseFrequency(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d{1,3})?\\s*([kKmMgG])?(?:[hH][zZ])?"
                       "\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double number = QLocale::c().toDouble(match.captured(1) + match.captured(2), &ok);
    if (!ok) {
        return std::nullopt;
    }
    const QString prefix = match.captured(3);
    const double hz = number * (prefix.isEmpty() ? 1.0 : Multiplier(prefix.front()));
    if (!IsUsableFrequency(hz)) {
        return std::nullopt;
    }
    return hz;
}

QString FormatFrequency(double hz) {
    for (const Unit& unit : Units) {
        if (std::fabs(hz) >= unit.hz || unit.hz == 1.0) {
            return QString::number(hz / unit.hz, 'g', 12) + QLatin1Char(' ') +
                   QLatin1String(unit.name);
        }
    }
    return QString();
}

QString FrequencyToText(double hz) {
    return QString::number(hz, 'f', QLocale::FloatingPointShortest);
}
