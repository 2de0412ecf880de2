#pragma once

#include <optional>

// Where a level stands against the limits: no verdict (limits off, or nothing measured), within
// them, above the upper or below the lower.
enum class LimitVerdict { None, Pass, FailHigh, FailLow };

// The pass/fail limits as set: whether they apply, and an upper and a lower level in dBm, each
// optional. A level at a limit passes. Compared with the level as answered and shown in dBm
// (offset and losses applied); a relative readout changes what is shown, not what is compared.
struct LimitCheck {
    bool enabled = false;
    std::optional<double> upperDbm;
    std::optional<double> lowerDbm;

    // Above the upper limit is checked first, so a level beyond both of two crossed limits
    // fails high.
    LimitVerdict Judge(std::optional<double> levelDbm) const;
};

bool IsFailure(LimitVerdict verdict);
