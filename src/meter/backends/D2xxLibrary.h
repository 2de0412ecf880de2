#pragma once

#include "meter/D2xx.h"

#include "meter/backends/RuntimeLibrary.h"

#include <QString>

#include <memory>

// FTDI's own D2XX library, loaded at run time through the platform's library search so the
// program starts without it. Each call goes straight to the library's function.
class D2xxLibrary : public D2xx {
public:
    // "libftd2xx.so" on Linux, "FTD2XX.DLL" on Windows.
    static QString StandardName();

    // Loads the library by its standard name; null, with the loader's reason in `why`, when it
    // cannot be loaded or lacks one of the functions.
    static std::unique_ptr<D2xxLibrary> Load(QString& why);
    // The same for a given name or path.
    static std::unique_ptr<D2xxLibrary> Load(const QString& fileName, QString& why);

    ~D2xxLibrary() override;
    D2xxLibrary(const D2xxLibrary&) = delete;
    D2xxLibrary& operator=(const D2xxLibrary&) = delete;

    // The file the platform loaded.
    QString FileName() const { return library_.Path(); }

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

    QString Describe() const override;

private:
    struct Functions;
    D2xxLibrary();

    RuntimeLibrary library_;
    std::unique_ptr<Functions> functions_;
};
