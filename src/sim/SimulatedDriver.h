#pragma once

#include "meter/D2xx.h"
#include "sim/CallTrace.h"
#include "sim/FaultPlan.h"
#include "sim/LinkModel.h"
#include "sim/MpsseOutput.h"
#include "sim/RfSource.h"
#include "sim/SerialAdc.h"
#include "sim/SimulatedInterface.h"
#include "sim/UsbDeviceList.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The simulated vendor driver with the meters on its bus: the eight library functions the meter
// link uses, with the library's own arguments, over the device list, the interfaces' MPSSE
// engines, and each meter module's serial ADC and RF source. Every call goes through the fault
// plan and into the call trace; the plan counts the calls of all modules together.
//
// Arguments the real library would crash on (null pointers) give FT_INVALID_PARAMETER, as do
// listing and opening flags other than the ones D2xx.h lists, and latency timer values below
// 2 ms. A planned status fault replaces the whole call: nothing happens and nothing is written
// back.
class SimulatedDriver {
public:
    SimulatedDriver();
    SimulatedDriver(const SimulatedDriver&) = delete;
    SimulatedDriver& operator=(const SimulatedDriver&) = delete;

    UsbDeviceList& Devices() { return devices_; }
    // The converter and RF source of a meter module (UsbDevice::module), the first one's by
    // default; std::out_of_range from MaxModules on. A module's insides are made on first use and
    // outlast new device lists and unplugging.
    static constexpr std::size_t MaxModules = 64;
    SerialAdc& Adc(std::size_t module = 0) { return Module(module).adc; }
    RfSource& Rf(std::size_t module = 0) { return Module(module).rf; }
    FaultPlan& Faults() { return faults_; }
    CallTrace& Trace() { return trace_; }
    LinkModel& Link() { return link_; }
    // The link and the converter as the hardware times them: the full-speed link and the
    // converter's typical conversion time.
    void UseHardwareTiming();

    // The latency timer of the interface behind an open handle.
    std::optional<uint8_t> LatencyTimerOf(FT_HANDLE handle);
    // The engine of the interface behind an open handle.
    const MpsseEngine* EngineOf(FT_HANDLE handle);

    FT_STATUS FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags);
    FT_STATUS FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle);
    FT_STATUS FT_Close(FT_HANDLE ftHandle);
    FT_STATUS FT_GetQueueStatus(FT_HANDLE ftHandle, DWORD* lpdwAmountInRxQueue);
    FT_STATUS FT_Read(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToRead,
                      DWORD* lpdwBytesReturned);
    FT_STATUS FT_Write(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToWrite,
                       DWORD* lpdwBytesWritten);
    FT_STATUS FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR ucTimer);
    FT_STATUS FT_SetBitMode(FT_HANDLE ftHandle, UCHAR ucMask, UCHAR ucMode);

    static constexpr UCHAR MpsseMode = 2;
    static constexpr UCHAR MinimumLatencyTimerMs = 2;

private:
    // What sits behind a module's interface A: the converter, fed by the module's own RF source.
    struct MeterModule {
        MeterModule() : adc([this](SimTime at) { return rf.NextCount(at); }) {}
        MeterModule(const MeterModule&) = delete;
        MeterModule& operator=(const MeterModule&) = delete;
        RfSource rf;
        SerialAdc adc;
    };
    MeterModule& Module(std::size_t module);

    FT_STATUS ListDevices(void* pArg1, void* pArg2, DWORD Flags, const CallFaults& faults,
                          SimCall& call);
    FT_STATUS OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle, const CallFaults& faults,
                     SimCall& call);
    FT_STATUS Write(SimulatedInterface& port, const uint8_t* bytes, DWORD count, DWORD* written,
                    const CallFaults& faults, SimCall& call);
    // The interface behind a handle, started afresh if its device has been replaced or
    // power-cycled since.
    FT_STATUS Resolve(FT_HANDLE handle, SimulatedInterface*& port);
    SimulatedInterface& Interface(std::size_t device);
    // When the bytes of a write made now reach the chip.
    WriteArrival ArrivalOfWrite(SimulatedInterface& port, DWORD bytes);
    void AddStrayBytes(SimulatedInterface& port, const CallFaults& faults);
    // Takes the call's planned faults and the port behind its handle. A planned failure or a
    // handle that no longer resolves ends the call with the status returned.
    std::optional<FT_STATUS> BeginPortCall(const SimCall& call, CallFaults& faults,
                                           SimulatedInterface*& port);
    FT_STATUS Finish(SimCall& call, FT_STATUS status);

    UsbDeviceList devices_;
    std::vector<std::unique_ptr<MeterModule>> modules_;
    // Modules made after UseHardwareTiming convert at the hardware's pace too.
    bool hardwareTiming_ = false;
    FaultPlan faults_;
    CallTrace trace_;
    LinkModel link_;
    std::vector<std::unique_ptr<SimulatedInterface>> interfaces_;
    uint64_t devicesRevision_ = 0;
    MpsseOutput output_;
};
