#pragma once

#include <cstdint>

// How one conversion cycle ended.
enum class ReadingStatus {
    Ok,       // the ADC was ready and gave its count (0 for an input below its reach)
    NotReady, // no ready bit within the polls; the count was read all the same
    Empty,    // no ready bit and a count of 0: the ADC is off or absent
    NoAnswer, // no count to trust: the module stopped answering, or sent more than asked
    Failed,   // a library call failed; its report is on the lamp and status line
};

struct ReadingOutcome {
    ReadingStatus status = ReadingStatus::Failed;
    // The count read; 0 when none was read.
    uint16_t count = 0;

    bool Ok() const { return status == ReadingStatus::Ok; }
};

// How one batch of fast conversion cycles ended. Ok also when some cycles missed: `misses` says
// how many; the counts themselves go to the caller's buffer.
struct BatchOutcome {
    ReadingStatus status = ReadingStatus::Failed;
    int accepted = 0;
    int misses = 0;
};
