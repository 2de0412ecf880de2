#pragma once

#include "meter/MeterLink.h"
#include "meter/ReadingOutcome.h"

#include <optional>
#include <span>
#include <vector>

// One conversion cycle on each of `links`, run side by side (MeterLink::BeginReading,
// PollReading) so that each one's waits for its module overlap the others'. A null link takes no
// part and gets nothing. Each cycle ends within its own time limit, so the whole does.
std::vector<std::optional<ReadingOutcome>> TakeSideBySide(std::span<MeterLink* const> links);
