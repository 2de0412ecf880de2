#include "sim/SimulatedDriver.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

SimulatedDriver::SimulatedDriver() {
    Module(0);
}

SimulatedDriver::MeterModule& SimulatedDriver::Module(std::size_t module) {
    while (modules_.size() <= module && modules_.size() < MaxModules) {
        modules_.push_back(std::make_unique<MeterModule>());
        if (hardwareTiming_) {
            modules_.back()->adc.SetConversionTime(SerialAdc::TypicalConversionTime);
        }
    }
    return *modules_.at(module);
}

void SimulatedDriver::UseHardwareTiming() {
    link_.SetSpeed(LinkModel::Speed::FullSpeed);
    hardwareTiming_ = true;
    for (const std::unique_ptr<MeterModule>& module : modules_) {
        module->adc.SetConversionTime(SerialAdc::TypicalConversionTime);
    }
}

SimulatedInterface& SimulatedDriver::Interface(std::size_t device) {
    if (devicesRevision_ != devices_.Revision()) {
        interfaces_.clear();
        devicesRevision_ = devices_.Revision();
    }
    if (interfaces_.size() < devices_.Devices().size()) {
        interfaces_.resize(devices_.Devices().size());
    }
    std::unique_ptr<SimulatedInterface>& slot = interfaces_[device];
    const uint64_t powerCycle = devices_.PowerCycles(device);
    if (!slot || slot->powerCycle != powerCycle) {
        const UsbDevice& entry = devices_.Devices()[device];
        // A module beyond those the driver holds carries no converter.
        PinPeripheral* wired =
            entry.meterInterface && entry.module < MaxModules ? &Module(entry.module).adc : nullptr;
        slot = std::make_unique<SimulatedInterface>(wired, powerCycle);
    }
    return *slot;
}

FT_STATUS SimulatedDriver::Resolve(FT_HANDLE handle, SimulatedInterface*& port) {
    std::size_t device = 0;
    const FT_STATUS status = devices_.Resolve(handle, device);
    if (status == FT_OK) {
        port = &Interface(device);
    }
    return status;
}

std::optional<uint8_t> SimulatedDriver::LatencyTimerOf(FT_HANDLE handle) {
    SimulatedInterface* port = nullptr;
    if (Resolve(handle, port) != FT_OK) {
        return std::nullopt;
    }
    return port->latencyTimerMs;
}

const MpsseEngine* SimulatedDriver::EngineOf(FT_HANDLE handle) {
    SimulatedInterface* port = nullptr;
    return Resolve(handle, port) == FT_OK ? &port->engine : nullptr;
}

void SimulatedDriver::AddStrayBytes(SimulatedInterface& port, const CallFaults& faults) {
    const SimTime now = link_.Now();
    for (const uint8_t byte : faults.strayBytes) {
        port.queue.Push(byte, now);
    }
}

std::optional<FT_STATUS> SimulatedDriver::BeginPortCall(const SimCall& call, CallFaults& faults,
                                                        SimulatedInterface*& port) {
    faults = faults_.BeginCall(call.function);
    if (faults.status) {
        return faults.status;
    }
    const FT_STATUS status = Resolve(call.handle, port);
    if (status != FT_OK) {
        return status;
    }
    return std::nullopt;
}

FT_STATUS SimulatedDriver::Finish(SimCall& call, FT_STATUS status) {
    call.status = status;
    trace_.Record(std::move(call));
    return status;
}

FT_STATUS SimulatedDriver::FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags) {
    SimCall call{.function = SimFunction::ListDevices, .flags = Flags};
    const CallFaults faults = faults_.BeginCall(SimFunction::ListDevices);
    if (faults.status) {
        return Finish(call, *faults.status);
    }
    return Finish(call, ListDevices(pArg1, pArg2, Flags, faults, call));
}

FT_STATUS SimulatedDriver::ListDevices(void* pArg1, void* pArg2, DWORD Flags,
                                       const CallFaults& faults, SimCall& call) {
    if (Flags == FT_LIST_NUMBER_ONLY) {
        if (pArg1 == nullptr) {
            return FT_INVALID_PARAMETER;
        }
        if (!faults.countUnwritten) {
            const DWORD count = devices_.Count();
            *static_cast<DWORD*>(pArg1) = count;
            call.count = count;
        }
        return FT_OK;
    }
    const DWORD listed = Flags & ~FT_LIST_BY_INDEX;
    if ((Flags & FT_LIST_BY_INDEX) == 0 ||
        (listed != FT_OPEN_BY_DESCRIPTION && listed != FT_OPEN_BY_SERIAL_NUMBER &&
         listed != FT_OPEN_BY_LOCATION)) {
        return FT_INVALID_PARAMETER;
    }
    call.index = static_cast<DWORD>(reinterpret_cast<uintptr_t>(pArg1));
    if (pArg2 == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    const std::optional<std::size_t> device = devices_.DeviceAt(call.index);
    if (!device) {
        return FT_DEVICE_NOT_FOUND;
    }
    const UsbDevice& entry = devices_.Devices()[*device];
    if (listed == FT_OPEN_BY_LOCATION) {
        *static_cast<DWORD*>(pArg2) = entry.location;
        call.location = entry.location;
        return FT_OK;
    }
    // The caller's buffer holds FT_DESCRIPTION_SIZE or FT_SERIAL_NUMBER_SIZE bytes, the
    // terminating NUL included.
    const bool bySerial = listed == FT_OPEN_BY_SERIAL_NUMBER;
    const std::string& text = bySerial ? entry.serial : entry.description;
    const int size = bySerial ? FT_SERIAL_NUMBER_SIZE : FT_DESCRIPTION_SIZE;
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(size - 1));
    char* out = static_cast<char*>(pArg2);
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
    (bySerial ? call.serial : call.description).assign(text, 0, length);
    return FT_OK;
}

FT_STATUS SimulatedDriver::FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle) {
    SimCall call{.function = SimFunction::OpenEx, .flags = Flags};
    const CallFaults faults = faults_.BeginCall(SimFunction::OpenEx);
    if (faults.status) {
        return Finish(call, *faults.status);
    }
    return Finish(call, OpenEx(pArg1, Flags, pHandle, faults, call));
}

FT_STATUS SimulatedDriver::OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle,
                                  const CallFaults& faults, SimCall& call) {
    const bool byText = Flags == FT_OPEN_BY_DESCRIPTION || Flags == FT_OPEN_BY_SERIAL_NUMBER;
    if ((!byText && Flags != FT_OPEN_BY_LOCATION) || (byText && pArg1 == nullptr) ||
        pHandle == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    FT_HANDLE handle = nullptr;
    std::size_t device = 0;
    FT_STATUS status = FT_OK;
    if (Flags == FT_OPEN_BY_LOCATION) {
        call.location = static_cast<DWORD>(reinterpret_cast<uintptr_t>(pArg1));
        status = devices_.OpenByLocation(call.location, handle, device);
    } else {
        // No description or serial number the driver can match is longer than the library's own
        // limit, so reading stops there even if the caller's text has no NUL within it.
        const char* text = static_cast<const char*>(pArg1);
        if (Flags == FT_OPEN_BY_DESCRIPTION) {
            call.description.assign(text, strnlen(text, FT_DESCRIPTION_SIZE));
            status = devices_.Open(call.description, handle, device);
        } else {
            call.serial.assign(text, strnlen(text, FT_SERIAL_NUMBER_SIZE));
            status = devices_.OpenBySerial(call.serial, handle, device);
        }
    }
    if (status != FT_OK) {
        return status;
    }
    const UsbDevice& opened = devices_.Devices()[device];
    call.description = opened.description;
    call.serial = opened.serial;
    call.location = opened.location;
    SimulatedInterface& port = Interface(device);
    port.queue.Clear();
    port.transmitter.Reset();
    port.latencyTimerMs = LinkModel::DefaultLatencyTimerMs;
    AddStrayBytes(port, faults);
    *pHandle = handle;
    call.handle = handle;
    return FT_OK;
}

FT_STATUS SimulatedDriver::FT_Close(FT_HANDLE ftHandle) {
    SimCall call{.function = SimFunction::Close, .handle = ftHandle};
    const CallFaults faults = faults_.BeginCall(SimFunction::Close);
    if (faults.status) {
        return Finish(call, *faults.status);
    }
    return Finish(call, devices_.Close(ftHandle));
}

FT_STATUS SimulatedDriver::FT_GetQueueStatus(FT_HANDLE ftHandle, DWORD* lpdwAmountInRxQueue) {
    SimCall call{.function = SimFunction::GetQueueStatus, .handle = ftHandle};
    CallFaults faults;
    SimulatedInterface* port = nullptr;
    if (const auto ended = BeginPortCall(call, faults, port)) {
        return Finish(call, *ended);
    }
    if (lpdwAmountInRxQueue == nullptr && !faults.countUnwritten) {
        return Finish(call, FT_INVALID_PARAMETER);
    }
    AddStrayBytes(*port, faults);
    port->queue.CountPoll();
    if (!faults.countUnwritten) {
        const auto waiting = static_cast<DWORD>(port->queue.Waiting(link_.Now()));
        *lpdwAmountInRxQueue = waiting;
        call.count = waiting;
    }
    return Finish(call, FT_OK);
}

FT_STATUS SimulatedDriver::FT_Read(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToRead,
                                   DWORD* lpdwBytesReturned) {
    SimCall call{.function = SimFunction::Read, .handle = ftHandle, .requested = dwBytesToRead};
    CallFaults faults;
    SimulatedInterface* port = nullptr;
    if (const auto ended = BeginPortCall(call, faults, port)) {
        return Finish(call, *ended);
    }
    if ((lpBuffer == nullptr && dwBytesToRead > 0) ||
        (lpdwBytesReturned == nullptr && !faults.countUnwritten)) {
        return Finish(call, FT_INVALID_PARAMETER);
    }
    AddStrayBytes(*port, faults);
    auto* out = static_cast<uint8_t*>(lpBuffer);
    const std::size_t taken =
        dwBytesToRead == 0 ? 0 : port->queue.Take(out, dwBytesToRead, link_.Now());
    if (trace_.Enabled() && taken > 0) {
        call.read.assign(out, out + taken);
    }
    if (!faults.countUnwritten) {
        *lpdwBytesReturned = static_cast<DWORD>(taken);
        call.count = static_cast<DWORD>(taken);
    }
    return Finish(call, FT_OK);
}

FT_STATUS SimulatedDriver::FT_Write(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToWrite,
                                    DWORD* lpdwBytesWritten) {
    SimCall call{.function = SimFunction::Write, .handle = ftHandle, .requested = dwBytesToWrite};
    CallFaults faults;
    SimulatedInterface* port = nullptr;
    if (const auto ended = BeginPortCall(call, faults, port)) {
        return Finish(call, *ended);
    }
    if ((lpBuffer == nullptr && dwBytesToWrite > 0) ||
        (lpdwBytesWritten == nullptr && !faults.countUnwritten)) {
        return Finish(call, FT_INVALID_PARAMETER);
    }
    return Finish(call, Write(*port, static_cast<const uint8_t*>(lpBuffer), dwBytesToWrite,
                              lpdwBytesWritten, faults, call));
}

WriteArrival SimulatedDriver::ArrivalOfWrite(SimulatedInterface& port, DWORD bytes) {
    const SimTime now = link_.Now();
    if (link_.GetSpeed() == LinkModel::Speed::Instant) {
        return {now, SimTime{}};
    }
    // Transfers follow one another on the bus.
    const SimTime first =
        std::max(now, port.outFreeAt) + LinkModel::UsbOutTransaction + LinkModel::UsbOutByte;
    port.outFreeAt = first + LinkModel::UsbOutByte * (bytes > 0 ? bytes - 1 : 0);
    return {first, LinkModel::UsbOutByte};
}

FT_STATUS SimulatedDriver::Write(SimulatedInterface& port, const uint8_t* bytes, DWORD count,
                                 DWORD* written, const CallFaults& faults, SimCall& call) {
    AddStrayBytes(port, faults);
    const DWORD accepted = std::min(count, faults.acceptedBytes.value_or(count));
    const std::span<const uint8_t> taken(bytes, accepted);
    if (trace_.Enabled()) {
        call.written.assign(taken.begin(), taken.end());
    }
    if (port.engine.Active()) {
        port.engine.SetRejectedOpcodes(faults_.RejectedOpcodes());
        output_.Clear();
        port.engine.Feed(taken, output_, ArrivalOfWrite(port, accepted));
        if (!faults.noAnswer) {
            // A delay of k polls hides the answer from the next k queue-status calls.
            const uint64_t polls = port.queue.Polls();
            AnswerGates gates;
            if (faults.latePolls.value_or(0) > 0) {
                gates.first = polls + *faults.latePolls + 1;
            }
            gates.rest = gates.first;
            if (faults.splitPolls.value_or(0) > 0) {
                gates.rest = std::max(gates.rest, polls + *faults.splitPolls + 1);
            }
            port.transmitter.Schedule(output_, link_.Now(), link_.GetSpeed(), port.latencyTimerMs,
                                      gates, port.queue);
        }
    }
    if (!faults.countUnwritten) {
        *written = accepted;
        call.count = accepted;
    }
    return FT_OK;
}

FT_STATUS SimulatedDriver::FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR ucTimer) {
    SimCall call{
        .function = SimFunction::SetLatencyTimer, .handle = ftHandle, .latencyMs = ucTimer};
    CallFaults faults;
    SimulatedInterface* port = nullptr;
    if (const auto ended = BeginPortCall(call, faults, port)) {
        return Finish(call, *ended);
    }
    AddStrayBytes(*port, faults);
    if (ucTimer < MinimumLatencyTimerMs) {
        return Finish(call, FT_INVALID_PARAMETER);
    }
    port->latencyTimerMs = ucTimer;
    return Finish(call, FT_OK);
}

FT_STATUS SimulatedDriver::FT_SetBitMode(FT_HANDLE ftHandle, UCHAR ucMask, UCHAR ucMode) {
    SimCall call{
        .function = SimFunction::SetBitMode, .handle = ftHandle, .mask = ucMask, .mode = ucMode};
    CallFaults faults;
    SimulatedInterface* port = nullptr;
    if (const auto ended = BeginPortCall(call, faults, port)) {
        return Finish(call, *ended);
    }
    AddStrayBytes(*port, faults);
    port->bitMode = ucMode;
    if (ucMode == MpsseMode) {
        port->engine.Enable();
    } else {
        port->engine.Disable();
    }
    return Finish(call, FT_OK);
}
