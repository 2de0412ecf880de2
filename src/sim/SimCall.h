#pragma once

#include "meter/D2xx.h"
#include "sim/SimFunction.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One library call as the simulated driver saw it. Fields that a function does not take keep
// their defaults.
struct SimCall {
    SimFunction function = SimFunction::ListDevices;
    FT_HANDLE handle = nullptr; // the handle passed, or the one FT_OpenEx gave
    DWORD flags = 0;            // FT_ListDevices, FT_OpenEx
    DWORD index = 0;            // FT_ListDevices by index
    // FT_OpenEx: asked for, and once open the interface's; FT_ListDevices by index: written.
    std::string description{};
    std::string serial{};
    DWORD location = 0;
    DWORD requested = 0;   // FT_Read, FT_Write: bytes asked for or offered
    uint8_t mask = 0;      // FT_SetBitMode
    uint8_t mode = 0;      // FT_SetBitMode
    uint8_t latencyMs = 0; // FT_SetLatencyTimer
    FT_STATUS status = FT_OK;
    std::optional<DWORD> count{};   // the count written back to the caller, if any
    std::vector<uint8_t> written{}; // bytes the device took
    std::vector<uint8_t> read{};    // bytes handed to the caller
};
