#include "meter/backends/D2xxLibrary.h"

// The library's functions as published: plain C calls on Linux, the Windows API convention on
// 32-bit Windows.
#if defined(_WIN32)
#define FTD2XX_CALL __stdcall
#else
#define FTD2XX_CALL
#endif

extern "C" {
using ListDevicesFn = FT_STATUS(FTD2XX_CALL*)(void* pArg1, void* pArg2, DWORD Flags);
using OpenExFn = FT_STATUS(FTD2XX_CALL*)(void* pArg1, DWORD Flags, FT_HANDLE* pHandle);
using CloseFn = FT_STATUS(FTD2XX_CALL*)(FT_HANDLE ftHandle);
using GetQueueStatusFn = FT_STATUS(FTD2XX_CALL*)(FT_HANDLE ftHandle, DWORD* dwRxBytes);
using ReadFn = FT_STATUS(FTD2XX_CALL*)(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToRead,
                                       DWORD* lpBytesReturned);
using WriteFn = FT_STATUS(FTD2XX_CALL*)(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToWrite,
                                        DWORD* lpBytesWritten);
using SetLatencyTimerFn = FT_STATUS(FTD2XX_CALL*)(FT_HANDLE ftHandle, UCHAR ucLatency);
using SetBitModeFn = FT_STATUS(FTD2XX_CALL*)(FT_HANDLE ftHandle, UCHAR ucMask, UCHAR ucEnable);
}

struct D2xxLibrary::Functions {
    ListDevicesFn listDevices = nullptr;
    OpenExFn openEx = nullptr;
    CloseFn close = nullptr;
    GetQueueStatusFn getQueueStatus = nullptr;
    ReadFn read = nullptr;
    WriteFn write = nullptr;
    SetLatencyTimerFn setLatencyTimer = nullptr;
    SetBitModeFn setBitMode = nullptr;
};

namespace {

// Resolves one function; on failure says which, with the loader's reason.
template <typename Fn>
bool Resolve(RuntimeLibrary& library, const char* name, Fn& fn, QString& why) {
    QString reason;
    fn = reinterpret_cast<Fn>(library.Resolve(name, reason));
    if (fn == nullptr) {
        why = QStringLiteral("the library lacks %1 (%2)").arg(QString::fromLatin1(name), reason);
        return false;
    }
    return true;
}

} // namespace

QString D2xxLibrary::StandardName() {
#if defined(_WIN32)
    return QStringLiteral("FTD2XX.DLL");
#else
    return QStringLiteral("libftd2xx.so");
#endif
}

QString D2xxLibrary::Describe() const {
    return QStringLiteral("FTDI's D2XX vendor library %1").arg(FileName());
}

std::unique_ptr<D2xxLibrary> D2xxLibrary::Load(QString& why) {
    return Load(StandardName(), why);
}

std::unique_ptr<D2xxLibrary> D2xxLibrary::Load(const QString& fileName, QString& why) {
    std::unique_ptr<D2xxLibrary> loaded(new D2xxLibrary());
    RuntimeLibrary& library = loaded->library_;
    if (!library.Load(fileName, why)) {
        return {};
    }
    Functions& f = *loaded->functions_;
    if (!Resolve(library, "FT_ListDevices", f.listDevices, why) ||
        !Resolve(library, "FT_OpenEx", f.openEx, why) ||
        !Resolve(library, "FT_Close", f.close, why) ||
        !Resolve(library, "FT_GetQueueStatus", f.getQueueStatus, why) ||
        !Resolve(library, "FT_Read", f.read, why) || !Resolve(library, "FT_Write", f.write, why) ||
        !Resolve(library, "FT_SetLatencyTimer", f.setLatencyTimer, why) ||
        !Resolve(library, "FT_SetBitMode", f.setBitMode, why)) {
        return {};
    }
    why.clear();
    return loaded;
}

D2xxLibrary::D2xxLibrary() : functions_(std::make_unique<Functions>()) {}

D2xxLibrary::~D2xxLibrary() = default;

FT_STATUS D2xxLibrary::FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags) {
    return functions_->listDevices(pArg1, pArg2, Flags);
}

FT_STATUS D2xxLibrary::FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle) {
    return functions_->openEx(pArg1, Flags, pHandle);
}

FT_STATUS D2xxLibrary::FT_Close(FT_HANDLE ftHandle) {
    return functions_->close(ftHandle);
}

FT_STATUS D2xxLibrary::FT_GetQueueStatus(FT_HANDLE ftHandle, DWORD* lpdwAmountInRxQueue) {
    return functions_->getQueueStatus(ftHandle, lpdwAmountInRxQueue);
}

FT_STATUS D2xxLibrary::FT_Read(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToRead,
                               DWORD* lpdwBytesReturned) {
    return functions_->read(ftHandle, lpBuffer, dwBytesToRead, lpdwBytesReturned);
}

FT_STATUS D2xxLibrary::FT_Write(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToWrite,
                                DWORD* lpdwBytesWritten) {
    return functions_->write(ftHandle, lpBuffer, dwBytesToWrite, lpdwBytesWritten);
}

FT_STATUS D2xxLibrary::FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR ucTimer) {
    return functions_->setLatencyTimer(ftHandle, ucTimer);
}

FT_STATUS D2xxLibrary::FT_SetBitMode(FT_HANDLE ftHandle, UCHAR ucMask, UCHAR ucMode) {
    return functions_->setBitMode(ftHandle, ucMask, ucMode);
}
