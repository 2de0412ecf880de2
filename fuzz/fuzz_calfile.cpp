// A calibration file's bytes: read whole, and column by column.

#include "FuzzCheck.h"
#include "calibration/CalCount.h"
#include "calibration/CalFile.h"

#include <QBuffer>

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const CalFileContents contents = ReadCalFile(buffer);
    FUZZ_CHECK(contents.outcome != CalReadOutcome::CannotOpen);
    FUZZ_CHECK((contents.outcome == CalReadOutcome::Loaded) == contents.reason.isEmpty());

    // One column per input, chosen by its length, so every range is read in turn.
    const int range = 1 + static_cast<int>(size % CalColumnCount);
    buffer.seek(0);
    const CalColumnRead read = ReadCalColumn(buffer, range);
    FUZZ_CHECK(read.outcome != CalReadOutcome::CannotOpen);
    FUZZ_CHECK((read.outcome == CalReadOutcome::Loaded) == read.reason.isEmpty());
    // The column reader splits the file as the whole-file reader does.
    if (contents.outcome != CalReadOutcome::Loaded) {
        FUZZ_CHECK(read.outcome != CalReadOutcome::Loaded);
        return 0;
    }
    FUZZ_CHECK(read.names == contents.names);
    bool convertible = true;
    for (size_t k = 0; k < CalRowCount && convertible; ++k) {
        const std::optional<float> count =
            ParseCalCount(contents.rows.at(k).at(static_cast<size_t>(range - 1)));
        convertible = count.has_value();
        if (count) {
            FUZZ_CHECK(std::isfinite(*count));
            if (read.outcome == CalReadOutcome::Loaded) {
                FUZZ_CHECK(read.counts.at(k) == *count);
            }
        }
    }
    FUZZ_CHECK((read.outcome == CalReadOutcome::Loaded) == convertible);
    return 0;
}
