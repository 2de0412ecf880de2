// A Touchstone file's bytes: every file read holds only what a loss can be taken from, every
// refusal says why, and line ends do not matter.

#include "FuzzCheck.h"
#include "calibration/Touchstone.h"

#include <QBuffer>
#include <QRegularExpression>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

// Takes a copy because QBuffer works on the array it is pointed at, which has to outlive the read;
// the caller's bytes stay as they were for the second reading.
TouchstoneRead Read(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadTouchstone(buffer);
}

// The reader gives points or an error, not both and not neither. `lines` is the highest line
// number an error may blame.
void CheckRead(const TouchstoneRead& read, qsizetype lines) {
    FUZZ_CHECK(read.Ok() == !read.points.empty());
    FUZZ_CHECK(read.points.size() <= static_cast<size_t>(TouchstoneMaxPoints));
    FUZZ_CHECK(std::isfinite(read.referenceOhms) && read.referenceOhms > 0.0);
    // Below zero, so that a first point at 0 Hz passes the strictly rising test.
    double previousHz = -1.0;
    for (const TouchstonePoint& point : read.points) {
        FUZZ_CHECK(std::isfinite(point.frequencyHz) && point.frequencyHz > previousHz);
        FUZZ_CHECK(std::isfinite(point.s21Db));
        // Plus infinity is allowed, as a port that reflects nothing has an endless return loss;
        // NaN and minus infinity are not.
        FUZZ_CHECK(!std::isnan(point.returnLossDb));
        FUZZ_CHECK(point.returnLossDb != -std::numeric_limits<double>::infinity());
        previousHz = point.frequencyHz;
    }
    if (read.Ok()) {
        return;
    }
    static const QRegularExpression blamed(QStringLiteral("^line ([0-9]+): \\S"));
    const QRegularExpressionMatch match = blamed.match(read.error);
    if (match.hasMatch()) {
        const qsizetype line = match.captured(1).toLongLong();
        FUZZ_CHECK(line >= 1 && line <= lines);
    } else {
        FUZZ_CHECK(read.error == QStringLiteral("the file holds no frequencies") ||
                   read.error.startsWith(QStringLiteral("the file is larger than")));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // "a\nb" has one newline and two lines. After a closing newline this counts an empty last line
    // as well, which keeps it an upper bound.
    const qsizetype lines = bytes.count('\n') + 1;
    const TouchstoneRead read = Read(bytes);
    CheckRead(read, lines);

    // The same file with CR LF line ends reads the same, while its lines stay short.
    if (bytes.contains('\r') || bytes.size() > TouchstoneMaxLineLength / 2) {
        // A CR already present would be doubled by the replacement and change the content. At half
        // the line limit or less for the whole file, no line can pass the limit by gaining a CR.
        return 0;
    }
    QByteArray crlf = bytes;
    crlf.replace("\n", "\r\n");
    const TouchstoneRead again = Read(crlf);
    FUZZ_CHECK(again.error == read.error);
    // The reference is compared for files that were read; after a refusal it may differ.
    FUZZ_CHECK(again.referenceOhms == read.referenceOhms || !read.Ok());
    FUZZ_CHECK(again.points.size() == read.points.size());
    for (size_t i = 0; i < read.points.size(); ++i) {
        // Exact comparison is right here: the digits are the same in both files, and CheckRead has
        // ruled out NaN, which would not equal itself.
        FUZZ_CHECK(again.points[i].frequencyHz == read.points[i].frequencyHz);
        FUZZ_CHECK(again.points[i].s21Db == read.points[i].s21Db);
        FUZZ_CHECK(again.points[i].returnLossDb == read.points[i].returnLossDb);
    }
    return 0;
}
