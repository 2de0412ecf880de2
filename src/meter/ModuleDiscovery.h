#pragma once

#include "meter/D2xx.h"
#include "meter/MeterModule.h"

#include <QString>
#include <QStringList>

#include <vector>

// The meter modules on the bus: every interface the library lists with the meter's description,
// with its serial number and location id.
struct ModuleListing {
    // FT_OK, or the status of the device count that failed; nothing is listed then.
    FT_STATUS status = FT_OK;
    // Ordered by serial number, then location, so that a front end shows them alike on every
    // listing.
    std::vector<MeterModule> modules;
    // Modules that cannot be told apart from another: their serial is shared and their locations
    // cannot be read or are alike. The first of them stays in `modules`, opened by serial
    // (whichever of them the library finds first); these are the names of the others, and of
    // modules whose serial could not be read and whose location does not tell them apart.
    QStringList unresolved;
    // The interfaces whose description could not be read; one of them may be a meter.
    int unreadable = 0;
};

// Lists the modules through FT_ListDevices: the count, then for each index the description, the
// serial number and the location id. A failed description leaves the index out; a failed serial
// or location leaves that out, so the module is found by the other. Library failures are not
// reported here: the caller decides what the user is told.
ModuleListing ListMeterModules(D2xx& library, const QString& meterDescription);

// A module's own serial from its interface A's: the FT2232 appends the interface's letter.
QString ModuleSerialOf(const QByteArray& interfaceSerial);
