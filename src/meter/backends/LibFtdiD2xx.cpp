#include "meter/backends/LibFtdiD2xx.h"

#include <ftdi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr DWORD ListCount = FT_LIST_NUMBER_ONLY;
constexpr DWORD ListDescriptionByIndex = FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION;
constexpr DWORD ListSerialByIndex = FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER;
constexpr DWORD ListLocationByIndex = FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION;

// Copies a listed text and its NUL into the caller's buffer of `size` bytes; the enumeration
// keeps every text within its buffer's size.
void WriteText(const QByteArray& text, void* buffer, int size) {
    const auto length = std::min<std::size_t>(static_cast<std::size_t>(text.size()),
                                              static_cast<std::size_t>(size - 1));
    auto* out = static_cast<char*>(buffer);
    std::memcpy(out, text.constData(), length);
    out[length] = '\0';
}

FtdiOutcome InvalidHandle() {
    return {FT_INVALID_HANDLE, QStringLiteral("The handle is not that of an open device")};
}

FtdiOutcome InvalidParameter(const char* what) {
    return {FT_INVALID_PARAMETER, QString::fromLatin1(what)};
}

} // namespace

LibFtdiD2xx::LibFtdiD2xx() = default;

// Sessions close first; then the list lets go of its devices while lister_, the context they came
// from, still exists.
LibFtdiD2xx::~LibFtdiD2xx() {
    sessions_.clear();
    listed_.reset();
}

QString LibFtdiD2xx::LibraryVersion() {
    return QStringLiteral("libftdi1 %1")
        .arg(QString::fromLatin1(ftdi_get_library_version().version_str));
}

// A success stores an empty detail, so LastFailureDetail speaks of the latest call only. Moving
// the detail out leaves the status intact for the return.
FT_STATUS LibFtdiD2xx::Finish(FtdiOutcome outcome) {
    detail_ = {std::move(outcome.detail), outcome.accessDenied};
    return outcome.status;
}

// Replaces the stored list with a fresh one. When no context can be made, listed_ stays empty and
// the next call tries again. A failed listing is stored too, so its outcome must be checked before
// its interfaces are used.
FtdiOutcome LibFtdiD2xx::Enumerate() {
    listed_.reset();
    if (lister_ == nullptr) {
        FtdiOutcome started;
        lister_ = NewFtdiContext(started);
        if (lister_ == nullptr) {
            return started;
        }
    }
    listed_ = ListFtdiInterfaces(lister_.get());
    return listed_->outcome;
}

// Compares addresses without following the handle, so a null, foreign or already closed one can be
// passed in and simply finds no session.
FtdiSession* LibFtdiD2xx::Find(FT_HANDLE handle) const {
    const auto found =
        std::find_if(sessions_.begin(), sessions_.end(),
                     [handle](const auto& session) { return session.get() == handle; });
    return found == sessions_.end() ? nullptr : found->get();
}

FT_STATUS LibFtdiD2xx::FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags) {
    if (Flags == ListCount) {
        if (pArg1 == nullptr) {
            return Finish(InvalidParameter("No place for the device count"));
        }
        const FtdiOutcome outcome = Enumerate();
        if (!outcome.Ok()) {
            return Finish(outcome);
        }
        *static_cast<DWORD*>(pArg1) = static_cast<DWORD>(listed_->interfaces.size());
        return Finish({});
    }
    if (Flags == ListDescriptionByIndex || Flags == ListSerialByIndex ||
        Flags == ListLocationByIndex) {
        if (pArg2 == nullptr) {
            return Finish(InvalidParameter("No place for what is listed"));
        }
        const ListedInterface* entry = nullptr;
        const FtdiOutcome found = ListedAt(reinterpret_cast<uintptr_t>(pArg1), entry);
        if (!found.Ok()) {
            return Finish(found);
        }
        if (Flags == ListDescriptionByIndex) {
            WriteText(entry->description, pArg2, FT_DESCRIPTION_SIZE);
        } else if (Flags == ListSerialByIndex) {
            WriteText(entry->serial, pArg2, FT_SERIAL_NUMBER_SIZE);
        } else if (entry->location) {
            *static_cast<DWORD*>(pArg2) = *entry->location;
        } else {
            return Finish(
                {FT_NOT_SUPPORTED, QStringLiteral("The device's place on the bus cannot be told")});
        }
        return Finish({});
    }
    return Finish({FT_NOT_SUPPORTED, QStringLiteral("Listing flags 0x%1 are not supported")
                                         .arg(Flags, 8, 16, QLatin1Char('0'))});
}

FtdiOutcome LibFtdiD2xx::ListedAt(uintptr_t index, const ListedInterface*& entry) {
    if (!listed_.has_value() || !listed_->outcome.Ok()) {
        const FtdiOutcome outcome = Enumerate();
        if (!outcome.Ok()) {
            return outcome;
        }
    }
    if (index >= listed_->interfaces.size()) {
        return {FT_DEVICE_NOT_FOUND, QStringLiteral("No device at index %1").arg(index)};
    }
    entry = &listed_->interfaces[index];
    return entry->described;
}

FT_STATUS LibFtdiD2xx::FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle) {
    InterfaceMatch match;
    switch (Flags) {
    case FT_OPEN_BY_DESCRIPTION:
        match.by = InterfaceMatch::By::Description;
        break;
    case FT_OPEN_BY_SERIAL_NUMBER:
        match.by = InterfaceMatch::By::Serial;
        break;
    case FT_OPEN_BY_LOCATION:
        match.by = InterfaceMatch::By::Location;
        break;
    default:
        return Finish({FT_NOT_SUPPORTED,
                       QStringLiteral("Only opening by description, serial number or location "
                                      "is supported")});
    }
    if ((match.by != InterfaceMatch::By::Location && pArg1 == nullptr) || pHandle == nullptr) {
        return Finish(InvalidParameter("No description or no place for the handle"));
    }
    if (match.by == InterfaceMatch::By::Location) {
        match.location = static_cast<DWORD>(reinterpret_cast<uintptr_t>(pArg1));
    } else {
        // Nothing listed is longer than the library's buffers, so reading stops there.
        const int most =
            match.by == InterfaceMatch::By::Serial ? FT_SERIAL_NUMBER_SIZE : FT_DESCRIPTION_SIZE;
        const auto* text = static_cast<const char*>(pArg1);
        match.text = QByteArray(text, static_cast<qsizetype>(strnlen(text, most)));
    }
    FtdiOutcome outcome;
    std::unique_ptr<FtdiSession> session = FtdiSession::Open(match, outcome);
    if (session == nullptr) {
        return Finish(outcome);
    }
    *pHandle = session.get();
    sessions_.push_back(std::move(session));
    return Finish({});
}

FT_STATUS LibFtdiD2xx::FT_Close(FT_HANDLE ftHandle) {
    const auto found =
        std::find_if(sessions_.begin(), sessions_.end(),
                     [ftHandle](const auto& session) { return session.get() == ftHandle; });
    if (found == sessions_.end()) {
        return Finish(InvalidHandle());
    }
    // The session is erased even if closing reports a failure, so the handle is invalid afterwards
    // whatever the status. Its destructor calls Close again, which then returns at once.
    FtdiOutcome outcome = (*found)->Close();
    sessions_.erase(found);
    return Finish(std::move(outcome));
}

FT_STATUS LibFtdiD2xx::FT_GetQueueStatus(FT_HANDLE ftHandle, DWORD* lpdwAmountInRxQueue) {
    FtdiSession* session = Find(ftHandle);
    if (session == nullptr) {
        return Finish(InvalidHandle());
    }
    if (lpdwAmountInRxQueue == nullptr) {
        return Finish(InvalidParameter("No place for the queue count"));
    }
    return Finish(session->QueueStatus(*lpdwAmountInRxQueue));
}

FT_STATUS LibFtdiD2xx::FT_Read(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToRead,
                               DWORD* lpdwBytesReturned) {
    FtdiSession* session = Find(ftHandle);
    if (session == nullptr) {
        return Finish(InvalidHandle());
    }
    // A null buffer is accepted when no bytes are asked for; the place for the count is always
    // required.
    if ((lpBuffer == nullptr && dwBytesToRead > 0) || lpdwBytesReturned == nullptr) {
        return Finish(InvalidParameter("No buffer or no place for the count read"));
    }
    // A time-out also returns FT_OK, so the caller must compare the count with what it asked for.
    return Finish(
        session->Read(static_cast<uint8_t*>(lpBuffer), dwBytesToRead, *lpdwBytesReturned));
}

FT_STATUS LibFtdiD2xx::FT_Write(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToWrite,
                                DWORD* lpdwBytesWritten) {
    FtdiSession* session = Find(ftHandle);
    if (session == nullptr) {
        return Finish(InvalidHandle());
    }
    if ((lpBuffer == nullptr && dwBytesToWrite > 0) || lpdwBytesWritten == nullptr) {
        return Finish(InvalidParameter("No buffer or no place for the count written"));
    }
    return Finish(
        session->Write(static_cast<const uint8_t*>(lpBuffer), dwBytesToWrite, *lpdwBytesWritten));
}

FT_STATUS LibFtdiD2xx::FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR ucTimer) {
    FtdiSession* session = Find(ftHandle);
    return Finish(session == nullptr ? InvalidHandle() : session->SetLatencyTimer(ucTimer));
}

FT_STATUS LibFtdiD2xx::FT_SetBitMode(FT_HANDLE ftHandle, UCHAR ucMask, UCHAR ucMode) {
    FtdiSession* session = Find(ftHandle);
    return Finish(session == nullptr ? InvalidHandle() : session->SetBitMode(ucMask, ucMode));
}
