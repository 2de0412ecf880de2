#pragma once

#include <array>
#include <cstdint>

// Where the simulated module sits: bus 3, on port 2 of its root hub. Its address changes with
// every plugging-in (UsbStandinControl::DeviceAddress).
struct UsbModuleLocation {
    static constexpr uint8_t Bus = 3;
    static constexpr std::array<uint8_t, 1> PortPath{2};
};
