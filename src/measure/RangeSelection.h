#pragma once

#include "ports/MainView.h"
#include "state/SharedState.h"

// Makes range `range`'s (1..4) quick calibration pair current and turns its button green. Touches
// nothing else: not CalTable, not the captions, not the file label. A range outside 1..4 changes
// nothing.
void ApplyQuickRange(int range, SharedState& state, MainView& view);
