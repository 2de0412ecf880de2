#include "state/SettingKeys.h"

namespace SettingKeys {

const QString& ZeroKey(int range) {
    static const std::array<const QString*, 4> keys{&ZerodBmRange1, &ZerodBmRange2, &ZerodBmRange3,
                                                    &ZerodBmRange4};
    return *keys.at(static_cast<size_t>(range - 1));
}

const QString& Minus40Key(int range) {
    static const std::array<const QString*, 4> keys{&Minus40dBmRange1, &Minus40dBmRange2,
                                                    &Minus40dBmRange3, &Minus40dBmRange4};
    return *keys.at(static_cast<size_t>(range - 1));
}

QString DefaultFor(const QString& key) {
    for (const KeyInfo& info : Catalogue) {
        if (info.key == key) {
            return info.defaultText;
        }
    }
    return QString();
}

bool IsStatusKey(const QString& key) {
    // One meter's key among several is its key with "/<serial>" added.
    const QStringView name = QStringView(key).left(key.indexOf(u'/'));
    for (const KeyInfo& info : Catalogue) {
        if (info.key == name) {
            return info.isStatus;
        }
    }
    return false;
}

QString OffsetKey(int range) {
    return QStringLiteral("OffsetRange%1").arg(range);
}

} // namespace SettingKeys
