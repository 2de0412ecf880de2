#pragma once

#include <array>
#include <cstddef>

// The library functions the simulated driver answers, as named in fault plans and call traces.
enum class SimFunction {
    ListDevices,
    OpenEx,
    Close,
    GetQueueStatus,
    Read,
    Write,
    SetLatencyTimer,
    SetBitMode,
};

inline constexpr std::array<SimFunction, 8> AllSimFunctions{
    SimFunction::ListDevices,     SimFunction::OpenEx,     SimFunction::Close,
    SimFunction::GetQueueStatus,  SimFunction::Read,       SimFunction::Write,
    SimFunction::SetLatencyTimer, SimFunction::SetBitMode,
};

inline constexpr std::size_t SimFunctionIndex(SimFunction function) {
    return static_cast<std::size_t>(function);
}

// The library's own name of the function, e.g. "FT_GetQueueStatus".
inline constexpr const char* SimFunctionName(SimFunction function) {
    constexpr std::array<const char*, 8> names{
        "FT_ListDevices", "FT_OpenEx", "FT_Close",           "FT_GetQueueStatus",
        "FT_Read",        "FT_Write",  "FT_SetLatencyTimer", "FT_SetBitMode",
    };
    return names[SimFunctionIndex(function)];
}
