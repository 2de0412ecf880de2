#include "measure/CaptureCsv.h"

QByteArray CaptureCsv(std::span<const CapturePoint> points) {
    QByteArray csv = "offset_us,level_dbm\n";
    // A row is at most an offset of 20 characters, a comma, a level and a newline.
    csv.reserve(csv.size() + static_cast<qsizetype>(points.size()) * 32);
    for (const CapturePoint& point : points) {
        csv += QByteArray::number(point.offsetUs);
        csv += ',';
        csv += QByteArray::number(point.levelDbm, 'f', 3);
        csv += '\n';
    }
    return csv;
}
