/*
 * Fills the bus and device numbers into a fixed text, zero-padded to three decimal digits as lsusb
 * prints them: bus 1, address 7 become "bus 001, device 007".
 */
#include "meter/backends/PermissionHelp.h"

QString PermissionHelp(uint8_t bus, uint8_t address) {
    return QStringLiteral(
               "The meter's USB module (bus %1, device %2) is present, but this user may not "
               "open it. Install the udev rule 60-wattline.rules: copy it to /etc/udev/rules.d/ "
               "(an installed Wattline keeps it in /usr/lib/udev/rules.d/), run "
               "'sudo udevadm control --reload-rules && sudo udevadm trigger', then unplug and "
               "re-plug the meter and press Re-connect.")
        .arg(bus, 3, 10, QLatin1Char('0'))
        .arg(address, 3, 10, QLatin1Char('0'));
}
