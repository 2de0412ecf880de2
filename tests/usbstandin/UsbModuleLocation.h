#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Where the simulated modules sit: bus 3, the first on port 2 of its root hub, the next on port 3,
// and so on, as the simulated driver's location ids have them. A module's address changes with
// every plugging-in (UsbStandinControl::DeviceAddress).
struct UsbModuleLocation {
    static constexpr uint8_t Bus = 3;
    // The first module's port path.
    static constexpr std::array<uint8_t, 1> PortPath{2};
    static constexpr uint8_t PortOf(std::size_t module) {
        return static_cast<uint8_t>(PortPath[0] + module);
    }
};
