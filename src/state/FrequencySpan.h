#pragma once

// The frequencies the program measures at.
namespace Frequency {
// The widest span a log detector of this kind is used over, with room on both sides.
constexpr double MinHz = 1e3;
constexpr double MaxHz = 1e11;
// Where the meter measures until told otherwise; the starter calibrations hold there.
constexpr double DefaultHz = 1e9;
} // namespace Frequency
