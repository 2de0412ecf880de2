#include "measure/RangeSelection.h"

void ApplyQuickRange(int range, SharedState& state, MainView& view) {
    if (range < 1 || range > SharedState::RangeCount) {
        return;
    }
    const auto n = static_cast<size_t>(range);
    state.ActiveZero = state.ZeroCounts.at(n);
    state.ActiveMinus40 = state.Minus40Counts.at(n);
    // The slope is worked out in double so it is the nearest single to the exact quotient.
    state.CountsPerDb = static_cast<float>(
        (static_cast<double>(state.ZeroCounts.at(n)) - state.Minus40Counts.at(n)) / 40.0);
    state.SelectedRange = range;
    view.SetSelectedRange(range);
}
