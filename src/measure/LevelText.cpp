/*
 * Builds the display text for levels, offsets and uncertainties, with figures in dB going through
 * FormatDecibels and watts through FormatWatts.
 */
#include "measure/LevelText.h"

#include "measure/Power.h"

#include <cmath>

QString FormatDecibels(double value, int decimals, bool sign) {
    const double scale = std::pow(10.0, decimals);
    // Rounding comes before the sign is chosen: at one decimal 0.04 becomes 0 and gets no "+", and
    // -0.04 becomes a negative zero, which equals 0.0 and is replaced.
    double rounded = std::round(value * scale) / scale;
    if (rounded == 0.0) {
        rounded = 0.0; // no "-0.0"
    }
    const QString text = QString::number(rounded, 'f', decimals);
    return sign && rounded > 0.0 ? QLatin1Char('+') + text : text;
}

QString ReadoutText(double levelDbm, ReadoutUnit unit, std::optional<double> referenceDbm,
                    bool moreDigits) {
    const int decimals = moreDigits ? 2 : 1;
    switch (unit) {
    case ReadoutUnit::Dbm:
        return FormatDecibels(levelDbm, decimals) + QStringLiteral(" dBm");
    case ReadoutUnit::Watts:
        return FormatWatts(DbmToWatts(levelDbm), moreDigits ? 4 : 3);
    case ReadoutUnit::Relative:
        if (!referenceDbm) {
            return NoValueText;
        }
        return FormatDecibels(RelativeDb(levelDbm, *referenceDbm), decimals, true) +
               QStringLiteral(" dB");
    }
    // Reached only by a unit value outside the enumerators, since each case above returns.
    return NoValueText;
}

QString OffsetText(double offsetDb) {
    return QStringLiteral("Offset ") + FormatDecibels(offsetDb, 1, true) + QStringLiteral(" dB");
}

QString UncertaintyText(double uncertaintyDb) {
    return QStringLiteral("\u00b1 ") + FormatDecibels(uncertaintyDb, 2) + QStringLiteral(" dB");
}
