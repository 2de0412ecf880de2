#include "calibration/CalFileName.h"

QString ApplyCalExtension(const QString& name) {
    static const QString extension = QStringLiteral(".cal");
    if (name.right(extension.size()).toLower() == extension) {
        return name;
    }
    return name + extension;
}

bool IsDefaultCalName(const QString& name) {
    return name.toUpper() == DefaultCalFileName.toUpper();
}
