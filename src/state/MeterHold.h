#pragma once

#include "state/SharedState.h"

// While it lives, `holder` holds the meter for readings of its own (SharedState::MeterHeldBy).
class MeterHold {
public:
    MeterHold(SharedState& state, const QString& holder)
        : state_(state), before_(state.MeterHeldBy) {
        state_.MeterHeldBy = holder;
    }
    ~MeterHold() { state_.MeterHeldBy = before_; }
    MeterHold(const MeterHold&) = delete;
    MeterHold& operator=(const MeterHold&) = delete;

private:
    SharedState& state_;
    const QString before_;
};
