#pragma once

#include "ports/MainView.h"
#include "state/Module1.h"

// Makes range `range`'s (1..4) quick calibration pair current and turns its button green. Touches
// nothing else: not CalTable, not the captions, not the file label. A range outside 1..4 changes
// nothing.
void ApplyQuickRange(int range, Module1& state, MainView& view);
