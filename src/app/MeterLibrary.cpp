#include "app/MeterLibrary.h"

#include <algorithm>
#include <memory>

MeterLibrary OpenMeterLibrary(Backend backend, int simulatedModules, bool several) {
    MeterLibrary result;
    BackendRequest request;
    request.backend = backend;
    const auto modules = static_cast<std::size_t>(std::max(simulatedModules, 1));
    request.makeSimulated = [&result, modules] {
        auto made = std::make_unique<SimulatedD2xx>();
        if (modules > 1) {
            made->SetModules(modules);
        }
        made->UseHardwareTiming();
        made->Trace().SetEnabled(false);
        result.simulator = made.get();
        return made;
    };
    result.choice = ChooseBackend(request);
    if (result.simulator != nullptr && modules > 1) {
        result.choice.note +=
            (several ? QStringLiteral(", %1 modules on its bus (%2 to %3)")
                     : QStringLiteral(", %1 modules on its bus (%2 to %3); measuring on %2"))
                .arg(modules)
                .arg(QString::fromStdString(UsbDeviceList::ModuleSerial(0)),
                     QString::fromStdString(UsbDeviceList::ModuleSerial(modules - 1)));
    }
    return result;
}
