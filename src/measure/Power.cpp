/*
 * Converts between dBm and watts, adds and subtracts levels in dB, and writes a power with an SI
 * prefix. FormatWatts takes the largest prefix at which the rounded value reaches 1, then gives
 * the digits left over to decimals.
 */
#include "measure/Power.h"

#include <array>
#include <cmath>

double DbmToWatts(double dbm) {
    // The factor 1e-3 is the 1 mW reference: 30 dBm gives 1e-3 * 1000 = 1 W.
    return 1e-3 * std::pow(10.0, dbm / 10.0);
}

double WattsToDbm(double watts) {
    return 10.0 * std::log10(watts * 1e3);
}

double OffsetLevelDbm(double levelDbm, double offsetDb) {
    return levelDbm + offsetDb;
}

double RelativeDb(double levelDbm, double referenceDbm) {
    return levelDbm - referenceDbm;
}

QString FormatWatts(double watts, int digits) {
    struct Prefix {
        double scale;
        const char* symbol;
    };
    static const std::array<Prefix, 5> prefixes{
        {{1.0, ""}, {1e-3, "m"}, {1e-6, "\u00b5"}, {1e-9, "n"}, {1e-12, "p"}}};
    if (!std::isfinite(watts)) {
        return QStringLiteral("\u2014");
    }
    const double magnitude = std::fabs(watts);
    // Stays chosen when no prefix reaches 1, so zero with four digits reads "0.000 pW".
    const Prefix* chosen = &prefixes.back();
    for (const Prefix& prefix : prefixes) {
        // Rounded to the digits shown, so 999.96 µW becomes 1.000 mW, not 1000 µW.
        const double shown = magnitude / prefix.scale;
        const double rounded =
            std::round(shown * std::pow(10.0, digits - 1)) / std::pow(10.0, digits - 1);
        if (rounded >= 1.0) {
            chosen = &prefix;
            break;
        }
    }
    const double value = watts / chosen->scale;
    // 12.34 has a logarithm of about 1.09, so two integer digits and, of four, two decimals.
    // Values below 1 count one integer digit, and zero is kept away from log10.
    const int integerDigits =
        value == 0.0 ? 1
                     : std::max(1, static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1);
    const int decimals = std::max(0, digits - integerDigits);
    return QString::number(value, 'f', decimals) + QLatin1Char(' ') +
           QString::fromUtf8(chosen->symbol) + QLatin1Char('W');
}
