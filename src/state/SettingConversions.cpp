#include "state/SettingConversions.h"

#include <QLocale>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

QString SingleToText(float value) {
    const double v = value;
    if (v == 0.0 || !std::isfinite(v)) {
        return v == 0.0 ? QStringLiteral("0") : QString::number(v);
    }
    // "%.6e" rounds to seven significant digits; the digits are then placed in plain notation.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6e", std::fabs(v));
    QByteArray digits;
    digits += buf[0];
    digits.append(buf + 2, 6);
    const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    while (digits.size() > 1 && digits.back() == '0') {
        digits.chop(1);
    }
    const QString point = QLocale::system().decimalPoint();
    const QString plain = QString::fromLatin1(digits);
    const int integerDigits = exponent + 1;
    QString text = v < 0.0 ? QStringLiteral("-") : QString();
    if (integerDigits <= 0) {
        text += QLatin1Char('0') + point + QString(-integerDigits, QLatin1Char('0')) + plain;
    } else if (integerDigits >= plain.size()) {
        text += plain + QString(integerDigits - plain.size(), QLatin1Char('0'));
    } else {
        text += plain.left(integerDigits) + point + plain.mid(integerDigits);
    }
    return text;
}

std::optional<float> TextToSingle(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // The program writes no group separators: "2,556" is not read as 2556.
    for (QLocale locale : {QLocale::system(), QLocale::c()}) {
        locale.setNumberOptions(QLocale::RejectGroupSeparator);
        bool ok = false;
        const float value = locale.toFloat(trimmed, &ok);
        if (ok) {
            return std::isfinite(value) ? std::optional<float>(value) : std::nullopt;
        }
    }
    return std::nullopt;
}

QString CheckStateToText(int state) {
    return QString::number(state);
}

std::optional<int> TextToCheckState(const QString& text) {
    bool ok = false;
    const short state = text.trimmed().toShort(&ok);
    if (!ok || (state != 0 && state != 1)) {
        return std::nullopt;
    }
    return state;
}
