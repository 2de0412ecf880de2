#include "meter/MeterLink.h"

#include "meter/Mpsse.h"
#include "ports/LogCategories.h"

#include <algorithm>
#include <cstring>

const QString MeterLink::AccessDeniedText =
    QStringLiteral("The meter's USB module is present, but this user may not open it. Please "
                   "install the udev rule 60-wattline.rules and re-try");

QString MeterLink::ModuleNotConnectedText(const MeterModule& module) {
    return QStringLiteral("The meter module %1 is not connected. Please re-connect it and re-try")
        .arg(module.Name());
}

MeterLink::MeterLink(SharedState& state, D2xx& library, MainView& view, Prompts& prompts,
                     Clock& clock)
    : m_(state), library_(library), view_(view), prompts_(prompts), clock_(clock) {}

void MeterLink::Halt(StatusColour colour, const QString& text) {
    qCDebug(lcMeter) << "stopped:" << text;
    SetStatus(colour, text);
    m_.StopRequested = true;
}

void MeterLink::AddToBuffer(uint8_t value) {
    // A full buffer can only hold a backlog of failed writes; never stage past its end.
    if (c_.OutputCount < 0 || c_.OutputCount >= MeterChannel::BufferSize) {
        return;
    }
    c_.OutputBuffer[static_cast<size_t>(c_.OutputCount)] = value;
    ++c_.OutputCount;
}

void MeterLink::Stage(std::initializer_list<uint8_t> bytes) {
    if (c_.OutputCount + static_cast<int32_t>(bytes.size()) > MeterChannel::BufferSize) {
        c_.OutputCount = 0;
    }
    for (uint8_t b : bytes) {
        AddToBuffer(b);
    }
}

DWORD MeterLink::WriteBytes(int32_t count) {
    count = std::clamp<int32_t>(count, 0, MeterChannel::BufferSize);
    c_.ReceiveQueueClear = false;
    DWORD written = 0;
    c_.IoStatus = library_.FT_Write(c_.DeviceHandle, c_.OutputBuffer.data(),
                                    static_cast<DWORD>(count), &written);
    qCDebug(lcMeter, "FT_Write %d bytes: status %u, %u written", count, c_.IoStatus, written);
    if (c_.IoStatus != FT_OK) {
        ReportDeviceError(QStringLiteral("FT-Write"), c_.IoStatus);
    }
    return std::min<DWORD>(written, static_cast<DWORD>(count));
}

void MeterLink::SendBuffer(int32_t count) {
    const auto written = static_cast<int32_t>(WriteBytes(count));
    c_.OutputCount -= written;
    if (c_.OutputCount > 0 && written > 0) {
        // Keep the unsent bytes, in order, ahead of whatever is staged next.
        std::memmove(c_.OutputBuffer.data(), c_.OutputBuffer.data() + written,
                     static_cast<size_t>(c_.OutputCount));
    }
}

DWORD MeterLink::ReadBytes(int32_t count) {
    count = std::clamp<int32_t>(count, 0, MeterChannel::BufferSize);
    // The library reports the bytes read; a request for exactly one byte counts one
    // unless the library says otherwise.
    DWORD read = count == 1 ? 1 : 0;
    c_.IoStatus =
        library_.FT_Read(c_.DeviceHandle, c_.InputBuffer.data(), static_cast<DWORD>(count), &read);
    qCDebug(lcMeter, "FT_Read %d bytes: status %u, %u read", count, c_.IoStatus, read);
    if (c_.IoStatus != FT_OK) {
        ReportDeviceError(QStringLiteral("FT_Read"), c_.IoStatus);
    }
    return std::min<DWORD>(read, static_cast<DWORD>(count));
}

FT_STATUS MeterLink::GetQueueStatus() {
    DWORD waiting = 0;
    c_.FtStatus = library_.FT_GetQueueStatus(c_.DeviceHandle, &waiting);
    qCDebug(lcMeter, "FT_GetQueueStatus: status %u, %u waiting", c_.FtStatus, waiting);
    if (c_.FtStatus != FT_OK) {
        ReportDeviceError(QStringLiteral("FT_GetQueueStatus"), c_.FtStatus);
    } else {
        c_.QueueBytes = static_cast<int32_t>(std::min<DWORD>(waiting, INT32_MAX));
    }
    return c_.FtStatus;
}

FT_STATUS MeterLink::CloseHandle() {
    c_.FtStatus = library_.FT_Close(c_.DeviceHandle);
    qCDebug(lcMeter, "FT_Close: status %u", c_.FtStatus);
    return c_.FtStatus;
}

FT_STATUS MeterLink::CloseDevice() {
    // Nothing of a fast run is left in the module: a failure here has been reported, and the
    // close goes ahead.
    DrainBatches();
    if (CloseHandle() != FT_OK) {
        ReportDeviceError(QStringLiteral("FT_Close"), c_.FtStatus);
    }
    return c_.FtStatus;
}

int32_t MeterLink::GetFTDeviceCount() {
    DWORD count = 0;
    c_.FtStatus = library_.FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
    if (c_.FtStatus != FT_OK) {
        ReportDeviceError(QStringLiteral("GetFTDeviceCount"), c_.FtStatus);
        c_.DeviceCount = 0;
        return 0;
    }
    c_.DeviceCount = static_cast<int32_t>(std::min<DWORD>(count, INT32_MAX));
    return c_.DeviceCount;
}

QString MeterLink::GetFTDeviceDescription(int32_t index) {
    c_.DescriptionBuffer.fill('\0');
    c_.FtStatus = library_.FT_ListDevices(reinterpret_cast<void*>(static_cast<uintptr_t>(index)),
                                          c_.DescriptionBuffer.data(),
                                          FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
    if (c_.FtStatus != FT_OK) {
        ReportDeviceError(QStringLiteral("GetFTDeviceDescription"), c_.FtStatus);
        return QString();
    }
    return TrimDescription();
}

QString MeterLink::TrimDescription() const {
    const auto& buffer = c_.DescriptionBuffer;
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    return QString::fromLatin1(buffer.data(), static_cast<qsizetype>(end - buffer.begin()));
}

void MeterLink::StoreDescription(const QString& description) {
    const QByteArray bytes = description.toLatin1();
    const auto length =
        std::min<size_t>(static_cast<size_t>(bytes.size()), c_.DescriptionBuffer.size() - 1);
    c_.DescriptionBuffer.fill('\0');
    std::memcpy(c_.DescriptionBuffer.data(), bytes.constData(), length);
}

FT_STATUS MeterLink::Open_USB_Device_By_Description(const QString& description) {
    StoreDescription(description);
    FT_HANDLE handle = nullptr;
    c_.FtStatus = library_.FT_OpenEx(c_.DescriptionBuffer.data(), FT_OPEN_BY_DESCRIPTION, &handle);
    qCDebug(lcMeter, "FT_OpenEx \"%s\": status %u", c_.DescriptionBuffer.data(), c_.FtStatus);
    if (c_.FtStatus == FT_OK) {
        // The handle the channel names from now on; none is owed a close any more.
        c_.DeviceHandle = handle;
        c_.CloseOwed = false;
    }
    return c_.FtStatus;
}

FT_STATUS MeterLink::Open_USB_Device_Of_Module(const MeterModule& module) {
    FT_HANDLE handle = nullptr;
    if (module.location) {
        c_.FtStatus = library_.FT_OpenEx(reinterpret_cast<void*>(uintptr_t{*module.location}),
                                         FT_OPEN_BY_LOCATION, &handle);
        qCDebug(lcMeter, "FT_OpenEx location 0x%x: status %u", *module.location, c_.FtStatus);
    } else {
        // The library takes the text through a non-const pointer.
        QByteArray serial = module.interfaceSerial;
        c_.FtStatus = library_.FT_OpenEx(serial.data(), FT_OPEN_BY_SERIAL_NUMBER, &handle);
        qCDebug(lcMeter, "FT_OpenEx serial \"%s\": status %u", serial.constData(), c_.FtStatus);
    }
    if (c_.FtStatus == FT_OK) {
        c_.DeviceHandle = handle;
        c_.CloseOwed = false;
    }
    return c_.FtStatus;
}

FT_STATUS MeterLink::SetLatencyTimer(uint8_t milliseconds) {
    return library_.FT_SetLatencyTimer(c_.DeviceHandle, milliseconds);
}

FT_STATUS MeterLink::SetBitMode(uint8_t mask, uint8_t mode) {
    return library_.FT_SetBitMode(c_.DeviceHandle, mask, mode);
}

QString MeterLink::StatusText(FT_STATUS status) {
    static const char* const texts[] = {
        " - Invalid Handle",
        " - Device Not Found",
        " - Device Not Opened",
        " - General IO Error",
        " - Insufficient Resources",
        " - Invalid Parameter",
        " - Invalid Baud Rate",
        " - Device not opened for Erase",
        " - Device not opened for Write",
        " - Failed to write Device",
        " - EEPROM read failed",
        " - EEPROM write failed",
        " - EEPROM erase failed",
        " - EEPROM not present",
        " - EEPROM not programmed",
        " - Invalid Arguments",
        " - not supported",
        " - other error",
    };
    if (status < 1 || status > std::size(texts)) {
        return QString();
    }
    return QString::fromLatin1(texts[status - 1]);
}

void MeterLink::ReportDeviceError(const QString& label, FT_STATUS status) {
    // Some adapters know more than the status code says (a module the user may not open, say).
    ReportFailure(label, status, library_.LastFailureDetail());
}

void MeterLink::ReportFailure(const QString& label, FT_STATUS status,
                              const D2xxFailureDetail& detail) {
    const QString text = StatusText(status);
    const QString message = text.isEmpty() ? QString() : label + text;
    Halt(StatusColour::Red, message);
    if (detail.accessDenied && connecting_) {
        if (accessHintShown_) {
            return;
        }
        accessHintShown_ = true;
    }
    const QString shown =
        detail.text.isEmpty() ? message : message + QStringLiteral("\n\n") + detail.text;
    // A module that cannot be read fails alike for each of its interfaces: the adapter's reason
    // comes once per connection attempt.
    if (connecting_ && !detail.text.isEmpty()) {
        if (reportsShown_.contains(shown)) {
            return;
        }
        reportsShown_.append(shown);
    }
    prompts_.Inform(shown);
}

FT_STATUS MeterLink::WaitForBytes(int32_t wanted, Deadline& deadline, bool& expired) {
    expired = false;
    for (;;) {
        const FT_STATUS status = GetQueueStatus();
        if (status != FT_OK || c_.QueueBytes >= wanted) {
            return status;
        }
        if (deadline.Expired()) {
            expired = true;
            return status;
        }
    }
}

bool MeterLink::ReadAway(int32_t count) {
    // A library that hands over fewer bytes than asked leaves them for the next check: the reads
    // are bounded by the count, not by what is still waiting.
    while (count > 0) {
        const int32_t chunk = std::min<int32_t>(count, MeterChannel::BufferSize);
        ReadBytes(chunk);
        if (c_.IoStatus != FT_OK) {
            return false;
        }
        count -= chunk;
    }
    return true;
}

bool MeterLink::SyncMPSSE() {
    // A fast run's batch still in flight would answer ahead of the probe's echo.
    if (!DrainBatches()) {
        return false;
    }
    if (GetQueueStatus() != FT_OK) {
        return false;
    }
    if (!ReadAway(c_.QueueBytes)) {
        return false;
    }
    c_.OutputCount = 0;
    AddToBuffer(Mpsse::SyncProbe);
    SendBuffer(c_.OutputCount);

    Deadline deadline(clock_, EchoWaitMs);
    bool expired = false;
    if (WaitForBytes(1, deadline, expired) != FT_OK || expired) {
        return false;
    }
    const DWORD n = ReadBytes(c_.QueueBytes);
    const auto first = c_.InputBuffer.begin();
    return std::find(first, first + n, Mpsse::SyncProbe) != first + n;
}

void MeterLink::OpenDevice() {
    connecting_ = true;
    accessHintShown_ = false;
    reportsShown_.clear();
    Connect();
    connecting_ = false;
}

std::optional<QString> MeterLink::FindMeterInterface() {
    if (GetFTDeviceCount() == 0) {
        SetStatus(StatusColour::Yellow,
                  QStringLiteral("No FTDI devices found. Please connect the meter and re-try"));
        return std::nullopt;
    }
    QString match;
    bool found = false;
    bool denied = false;
    for (int32_t index = 0; index < c_.DeviceCount && !found; ++index) {
        match = GetFTDeviceDescription(index);
        found = c_.FtStatus == FT_OK && match == m_.MeterDescription;
        denied = denied || (c_.FtStatus != FT_OK && library_.LastFailureDetail().accessDenied);
    }
    if (!found) {
        SetStatus(StatusColour::Yellow,
                  denied ? AccessDeniedText
                         : QStringLiteral("No DLP2232M A device found. Please re-connect the "
                                          "meter and re-try"));
        return std::nullopt;
    }
    return match;
}

void MeterLink::Connect() {
    // A close that fails may leave our handle holding the module, or may be the library's answer
    // for a module unplugged since (libraries differ in the status they give for that). Only the
    // open can tell which: the failure is reported if the module refuses to open because of it.
    std::optional<FailedClose> failedClose;
    if (m_.DeviceOpen) {
        if (CloseHandle() != FT_OK) {
            failedClose = FailedClose{c_.FtStatus, library_.LastFailureDetail()};
            c_.CloseOwed = true;
        }
    } else if (c_.CloseOwed) {
        // A module whose close failed may still be held open, and would refuse every open until
        // closed. That failure was reported when it happened; a handle the library no longer
        // knows, or whose module has gone, needs nothing more.
        const FT_STATUS status = CloseHandle();
        c_.CloseOwed =
            status != FT_OK && status != FT_INVALID_HANDLE && status != FT_DEVICE_NOT_FOUND;
    }
    m_.DeviceOpen = false;
    c_.ReceiveQueueClear = false;
    // The module starts afresh; answers of batches still in flight are read away with whatever
    // else waits when the engine is synchronised.
    flights_.Clear();

    // A module of several is opened by what tells it apart, without a listing.
    std::optional<QString> match;
    if (!module_) {
        match = FindMeterInterface();
        if (!match) {
            return;
        }
    }

    const auto fail = [this](const char* text) {
        Halt(StatusColour::Red, QString::fromLatin1(text));
    };

    const FT_STATUS opened =
        module_ ? Open_USB_Device_Of_Module(*module_) : Open_USB_Device_By_Description(*match);
    if (opened != FT_OK) {
        const bool accessDenied = library_.LastFailureDetail().accessDenied;
        // The vendor library, libftdi and the simulated driver all refuse a module that is open
        // already as not opened: our old handle still holds it.
        if (failedClose && c_.FtStatus == FT_DEVICE_NOT_OPENED && !accessDenied) {
            ReportFailure(QStringLiteral("FT_Close"), failedClose->status, failedClose->detail);
            fail("Attempt to close DLP2232M failed.");
            return;
        }
        // Unplugged, or never there: as a single meter's listing that finds none, no failure.
        if (module_ && c_.FtStatus == FT_DEVICE_NOT_FOUND) {
            SetStatus(StatusColour::Yellow, ModuleNotConnectedText(*module_));
            return;
        }
        ReportDeviceError(module_ ? QStringLiteral("Open_USB_Device_Of_Module")
                                  : QStringLiteral("Open_USB_Device_By_Description"),
                          c_.FtStatus);
        if (accessDenied) {
            Halt(StatusColour::Yellow, AccessDeniedText);
            return;
        }
        fail("The open for the meter did not complete successfully.");
        return;
    }
    if (GetQueueStatus() != FT_OK) {
        // The module is open but unusable: close it again, so that the next Re-connect can open
        // it and nothing stays open at exit.
        const FT_STATUS failed = c_.FtStatus;
        CloseHandle();
        c_.FtStatus = failed;
        fail("Get USB Device QueuStatus command failed in procedure OpenDevice");
        return;
    }
    m_.DeviceOpen = true;

    c_.FtStatus = SetLatencyTimer(16);
    if (c_.FtStatus != FT_OK) {
        fail("Set USB Device Latency Timer failed");
        return;
    }
    c_.FtStatus = SetBitMode(0, Mpsse::BitModeReset);
    if (c_.FtStatus != FT_OK) {
        fail("Device reset failed in procedure OpenDevice.");
        return;
    }
    c_.FtStatus = SetBitMode(0, Mpsse::BitModeMpsse);
    if (c_.FtStatus != FT_OK) {
        fail("Set to MPSSE mode failed in procedure OpenDevice.");
        return;
    }
    if (!SyncMPSSE()) {
        fail("Unable to synchronise the MPSSE write/read cycle in procedure OpenDevice.");
        return;
    }

    c_.OutputCount = 0;
    c_.PortLowValue = Mpsse::IdleLevels;
    Stage({Mpsse::SetLowByte, c_.PortLowValue, Mpsse::PinDirections, Mpsse::SetClockDivisor,
           static_cast<uint8_t>(Mpsse::ClockDivisor & 0xFF),
           static_cast<uint8_t>(Mpsse::ClockDivisor >> 8), Mpsse::LoopbackOff});
    SendBuffer(c_.OutputCount);

    if (GetQueueStatus() != FT_OK || c_.QueueBytes > 0) {
        SetStatus(StatusColour::Yellow,
                  QStringLiteral("Possible bad command detected in procedure OpenDevice."));
    } else {
        c_.ReceiveQueueClear = true;
        SetStatus(StatusColour::Green, QStringLiteral("OK"));
    }
}
