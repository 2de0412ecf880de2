// A stand-in for FTDI's D2XX shared library: the library functions the meter link calls, with
// their published C signatures, over the simulated meter. Tests load it the way the program loads
// the real library. Built without FT_SetBitMode when WATTLINE_STANDIN_WITHOUT_SETBITMODE is set.

#include "sim/SimulatedD2xx.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

SimulatedD2xx& Meter() {
    static SimulatedD2xx meter;
    return meter;
}

} // namespace

STANDIN_EXPORT FT_STATUS FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags) {
    return Meter().FT_ListDevices(pArg1, pArg2, Flags);
}

STANDIN_EXPORT FT_STATUS FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle) {
    return Meter().FT_OpenEx(pArg1, Flags, pHandle);
}

STANDIN_EXPORT FT_STATUS FT_Close(FT_HANDLE ftHandle) {
    return Meter().FT_Close(ftHandle);
}

STANDIN_EXPORT FT_STATUS FT_GetQueueStatus(FT_HANDLE ftHandle, DWORD* dwRxBytes) {
    return Meter().FT_GetQueueStatus(ftHandle, dwRxBytes);
}

STANDIN_EXPORT FT_STATUS FT_Read(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToRead,
                                 DWORD* lpBytesReturned) {
    return Meter().FT_Read(ftHandle, lpBuffer, dwBytesToRead, lpBytesReturned);
}

STANDIN_EXPORT FT_STATUS FT_Write(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToWrite,
                                  DWORD* lpBytesWritten) {
    return Meter().FT_Write(ftHandle, lpBuffer, dwBytesToWrite, lpBytesWritten);
}

STANDIN_EXPORT FT_STATUS FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR ucLatency) {
    return Meter().FT_SetLatencyTimer(ftHandle, ucLatency);
}

#ifndef WATTLINE_STANDIN_WITHOUT_SETBITMODE
STANDIN_EXPORT FT_STATUS FT_SetBitMode(FT_HANDLE ftHandle, UCHAR ucMask, UCHAR ucEnable) {
    return Meter().FT_SetBitMode(ftHandle, ucMask, ucEnable);
}
#endif

// Not part of the vendor library: lets a test choose the level the simulated meter sees.
STANDIN_EXPORT void WattlineStandin_SetLevelDbm(double level) {
    Meter().Rf().SetLevelDbm(level);
}

// Not part of the vendor library either: several meter modules on the bus (see
// UsbDeviceList::Modules), each module's level, and unplugging one.
STANDIN_EXPORT void WattlineStandin_SetModules(std::size_t count, bool shareSerial) {
    Meter().SetModules(count, shareSerial);
}

STANDIN_EXPORT void WattlineStandin_SetModuleLevelDbm(std::size_t module, double level) {
    Meter().Rf(module).SetLevelDbm(level);
}

STANDIN_EXPORT void WattlineStandin_SetModuleAttached(std::size_t module, bool attached) {
    Meter().Devices().SetModuleAttached(module, attached);
}
