#pragma once

#include "meter/D2xx.h"
#include "meter/backends/FtdiContext.h"
#include "meter/backends/FtdiEnumeration.h"
#include "meter/backends/FtdiSession.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The library calls of the meter link over libftdi1, so that Linux needs no vendor driver.
// Devices are listed one entry per chip interface and named as the vendor library names them,
// with their serial numbers and location ids (InterfaceLocation); handles are the sessions'
// addresses and are checked before use.
class LibFtdiD2xx : public D2xx {
public:
    LibFtdiD2xx();
    ~LibFtdiD2xx() override;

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

    D2xxFailureDetail LastFailureDetail() const override { return detail_; }
    QString Describe() const override { return LibraryVersion(); }

    // "libftdi1 1.5", for the note on which backend runs.
    static QString LibraryVersion();

private:
    FtdiOutcome Enumerate();
    // The listed interface at an index, listing afresh when the last listing failed.
    FtdiOutcome ListedAt(uintptr_t index, const ListedInterface*& entry);
    FtdiSession* Find(FT_HANDLE handle) const;
    FT_STATUS Finish(FtdiOutcome outcome);

    FtdiContextPtr lister_;
    std::optional<FtdiInterfaceList> listed_;
    std::vector<std::unique_ptr<FtdiSession>> sessions_;
    D2xxFailureDetail detail_;
};
