// Not part of libusb: how a test reaches the simulated bus behind this library.

#include "SimulatedUsbBus.h"

extern "C" UsbStandinControl* WattlineUsbStandin_Control() {
    return &SimulatedUsbBus::Instance();
}
