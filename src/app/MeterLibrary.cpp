#include "app/MeterLibrary.h"

#include <memory>

MeterLibrary OpenMeterLibrary(Backend backend) {
    MeterLibrary result;
    BackendRequest request;
    request.backend = backend;
    request.makeSimulated = [&result] {
        auto made = std::make_unique<SimulatedD2xx>();
        made->UseHardwareTiming();
        made->Trace().SetEnabled(false);
        result.simulator = made.get();
        return made;
    };
    result.choice = ChooseBackend(request);
    return result;
}
