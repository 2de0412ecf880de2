#pragma once

#include <QString>

#include <cstdint>

// Tells the user that the module is there but this account may not open it, and how to install
// the udev rule that grants access.
QString PermissionHelp(uint8_t bus, uint8_t address);
