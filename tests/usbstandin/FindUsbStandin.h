#pragma once

#include "UsbStandinControl.h"

#include <dlfcn.h>

// The simulated bus of the stand-in libusb this process runs on; null when the process loaded
// the real libusb (the test was started without the stand-in's folder in LD_LIBRARY_PATH).
inline UsbStandinControl* FindUsbStandin() {
    void* library = dlopen("libusb-1.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) {
        return nullptr;
    }
    const auto entry =
        reinterpret_cast<UsbStandinControlEntry>(dlsym(library, UsbStandinControlSymbol));
    // The library stays loaded: the program itself depends on it.
    dlclose(library);
    return entry != nullptr ? entry() : nullptr;
}
