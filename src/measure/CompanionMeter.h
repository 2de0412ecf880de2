#pragma once

#include "meter/MeterLink.h"
#include "meter/ReadingOutcome.h"

#include <QtGlobal>

// Another meter measured in step with the loop's own, as the bench's line between two meters on a
// coupler wants them: each normal pass runs its conversion cycle side by side with the loop's
// (TakeSideBySide), and hands it the outcome with the pass's time.
class CompanionMeter {
public:
    virtual ~CompanionMeter() = default;
    // The link to run beside the loop's; null while it takes no part (not open, stopped, or a
    // cycle of it in progress).
    virtual MeterLink* Link() = 0;
    // Around the cycles of a pass: its messages wait until both cycles have ended.
    virtual void HoldMessages() = 0;
    virtual void ReleaseMessages() = 0;
    virtual void Take(qint64 timeUs, const ReadingOutcome& outcome) = 0;
};
