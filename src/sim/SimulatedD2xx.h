#pragma once

#include "meter/D2xx.h"
#include "sim/SimulatedDriver.h"

// The built-in simulated meter, or several, behind the D2xx interface, for tests, benchmarks and
// --simulate.
class SimulatedD2xx : public D2xx {
public:
    SimulatedDriver& Driver() { return driver_; }
    UsbDeviceList& Devices() { return driver_.Devices(); }
    // The first meter module's converter and RF source, or another's.
    SerialAdc& Adc(std::size_t module = 0) { return driver_.Adc(module); }
    RfSource& Rf(std::size_t module = 0) { return driver_.Rf(module); }
    // `count` meter modules on the bus in place of the devices there, all plugged in (see
    // UsbDeviceList::Modules).
    void SetModules(std::size_t count, bool shareSerial = false) {
        driver_.Devices().SetDevices(UsbDeviceList::Modules(count, shareSerial));
        for (std::size_t module = 0; module < count; ++module) {
            driver_.Devices().SetModuleAttached(module, true);
        }
    }
    FaultPlan& Faults() { return driver_.Faults(); }
    CallTrace& Trace() { return driver_.Trace(); }
    LinkModel& Link() { return driver_.Link(); }
    void UseHardwareTiming() { driver_.UseHardwareTiming(); }

    FT_STATUS FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags) override;
    FT_STATUS FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle) override;
    FT_STATUS FT_Close(FT_HANDLE ftHandle) override;
    FT_STATUS FT_GetQueueStatus(FT_HANDLE ftHandle, DWORD* lpdwAmountInRxQueue) override;
    FT_STATUS FT_Read(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToRead,
                      DWORD* lpdwBytesReturned) override;
    FT_STATUS FT_Write(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToWrite,
                       DWORD* lpdwBytesWritten) override;
    FT_STATUS FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR ucTimer) override;
    FT_STATUS FT_SetBitMode(FT_HANDLE ftHandle, UCHAR ucMask, UCHAR ucMode) override;

    QString Describe() const override { return QStringLiteral("the built-in simulated meter"); }

private:
    SimulatedDriver driver_;
};
