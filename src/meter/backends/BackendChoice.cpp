#include "meter/backends/BackendChoice.h"

#include "meter/backends/LibFtdiD2xx.h"

namespace {

BackendChoice UseLibFtdi(QString note) {
    return {std::make_unique<LibFtdiD2xx>(), Backend::LibFtdi, std::move(note)};
}

QString NotLoaded(const BackendRequest& request, const QString& why) {
    return QStringLiteral("Vendor library %1 not loaded: %2").arg(request.vendorLibrary, why);
}

} // namespace

std::optional<Backend> ParseBackend(const QString& name) {
    for (Backend backend :
         {Backend::Automatic, Backend::VendorLibrary, Backend::LibFtdi, Backend::Simulated}) {
        if (name == BackendName(backend)) {
            return backend;
        }
    }
    return std::nullopt;
}

QString BackendName(Backend backend) {
    switch (backend) {
    case Backend::Automatic:
        return QStringLiteral("auto");
    case Backend::VendorLibrary:
        return QStringLiteral("d2xx");
    case Backend::LibFtdi:
        return QStringLiteral("libftdi");
    case Backend::Simulated:
        return QStringLiteral("sim");
    }
    return {};
}

BackendChoice ChooseBackend(const BackendRequest& request) {
    switch (request.backend) {
    case Backend::Simulated:
        if (!request.makeSimulated) {
            return {nullptr, Backend::Simulated,
                    QStringLiteral("No simulated meter is built into this program")};
        }
        return {request.makeSimulated(), Backend::Simulated,
                QStringLiteral("Using the simulated meter")};
    case Backend::LibFtdi:
        return UseLibFtdi(QStringLiteral("Using %1").arg(LibFtdiD2xx::LibraryVersion()));
    case Backend::VendorLibrary:
    case Backend::Automatic:
        break;
    }
    QString why;
    std::unique_ptr<D2xxLibrary> vendor = D2xxLibrary::Load(request.vendorLibrary, why);
    if (vendor != nullptr) {
        const QString note = QStringLiteral("Using the vendor library %1").arg(vendor->FileName());
        return {std::move(vendor), Backend::VendorLibrary, note};
    }
    if (request.backend == Backend::VendorLibrary) {
        return {nullptr, Backend::VendorLibrary, NotLoaded(request, why)};
    }
    return UseLibFtdi(
        QStringLiteral("%1; using %2").arg(NotLoaded(request, why), LibFtdiD2xx::LibraryVersion()));
}
