/*
 * Places a count against the ends of the calibration in use and supplies the status wording.
 */
#include "measure/RangeLimits.h"

#include "meter/Mpsse.h"

#include <algorithm>

RangeFlag RangeFlagOf(const SharedState& state, int fullCalibrationState, float count) {
    // Tested first, so a full-scale count is over range even where the calibration's top lies
    // higher.
    if (count >= static_cast<float>(Mpsse::CountMax)) {
        return RangeFlag::Over;
    }
    const bool table = fullCalibrationState == 1;
    // The table's ends are taken as lowest and highest, so it must ascend; the quick pair may
    // stand in either order. A count equal to an end is within range.
    const float bottom =
        table ? state.CalTable.front() : std::min(state.ActiveZero, state.ActiveMinus40);
    const float top =
        table ? state.CalTable.back() : std::max(state.ActiveZero, state.ActiveMinus40);
    if (count > top) {
        return RangeFlag::Over;
    }
    if (count < bottom) {
        return RangeFlag::Under;
    }
    return RangeFlag::None;
}

const char* RangeFlagText(RangeFlag flag) {
    switch (flag) {
    case RangeFlag::Over:
        return "Over range";
    case RangeFlag::Under:
        return "Under range";
    case RangeFlag::None:
        break;
    }
    return "";
}

QString OutsideCalibrationText() {
    return QStringLiteral("Outside the frequency calibration");
}
