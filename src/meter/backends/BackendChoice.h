#pragma once

#include "meter/D2xx.h"
#include "meter/backends/D2xxLibrary.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Which implementation of the library calls the program runs on.
enum class Backend {
    Automatic,     // the vendor library when it loads, otherwise libftdi1
    VendorLibrary, // FTDI's D2XX library
    LibFtdi,       // libftdi1
    Simulated,     // the built-in simulated meter
};

// "auto", "d2xx", "libftdi" or "sim"; nothing for any other name.
std::optional<Backend> ParseBackend(const QString& name);
QString BackendName(Backend backend);

struct BackendRequest {
    Backend backend = Backend::Automatic;
    // The name (searched the platform's way) or path under which the vendor library is loaded.
    QString vendorLibrary = D2xxLibrary::StandardName();
    // Builds the simulated meter; without it the simulated backend cannot run.
    std::function<std::unique_ptr<D2xx>()> makeSimulated;
};

struct BackendChoice {
    // Null when the requested backend cannot run; `note` then says why.
    std::unique_ptr<D2xx> library;
    Backend backend = Backend::Automatic;
    // What was chosen and why, for the user.
    QString note;
};

BackendChoice ChooseBackend(const BackendRequest& request);
