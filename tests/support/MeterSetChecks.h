#pragma once

#include "meter/D2xx.h"

#include <cstddef>

// What a test changes on the simulated meter modules behind a backend.
class SimulatedModules {
public:
    virtual ~SimulatedModules() = default;
    // `count` modules in place of what is on the bus: serial numbers DL000001, DL000002, ..., or
    // with `shareSerial` all of them the first's.
    virtual void SetModules(std::size_t count, bool shareSerial = false) = 0;
    virtual void SetLevelDbm(std::size_t module, double levelDbm) = 0;
    virtual void SetAttached(std::size_t module, bool attached) = 0;
};

// The meter set's behaviour that every backend must give, each check a whole test's worth: it
// fails the running test through QtTest and returns early. The caller returns when
// QTest::currentTestFailed().
namespace meter_set_checks {

// Two modules listed with their serials, each opened by serial, each reading its own level.
void TwoModulesMeasureApart(D2xx& backend, SimulatedModules& modules);
// Two modules sharing a serial: listed with their locations, opened by location, each reading its
// own level.
void SharedSerialFoundByLocation(D2xx& backend, SimulatedModules& modules);
// One module unplugged mid-run: its meter fails and stops alone, the other keeps measuring, the
// failure's messages name the module and come once the pass has ended; plugged back in, the meter
// is re-connected and measures again.
void UnpluggedModuleLeavesTheOther(D2xx& backend, SimulatedModules& modules);

} // namespace meter_set_checks
