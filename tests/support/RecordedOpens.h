#pragma once

#include "meter/D2xx.h"

#include <QByteArray>

#include <cstring>
#include <vector>

// A backend with every FT_OpenEx noted: how the meter link asked for the device. All calls go on
// to the backend unchanged.
class RecordedOpens : public D2xx {
public:
    struct Open {
        DWORD flags = 0;
        QByteArray text; // by description or serial number
        DWORD location = 0;
        FT_STATUS status = FT_OK;
    };

    explicit RecordedOpens(D2xx& backend) : backend_(backend) {}

    std::vector<Open> opens;

    FT_STATUS FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags) override {
        return backend_.FT_ListDevices(pArg1, pArg2, Flags);
    }
    FT_STATUS FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle) override {
        Open open;
        open.flags = Flags;
        if (Flags == FT_OPEN_BY_LOCATION) {
            open.location = static_cast<DWORD>(reinterpret_cast<uintptr_t>(pArg1));
        } else if (pArg1 != nullptr) {
            const auto* text = static_cast<const char*>(pArg1);
            open.text =
                QByteArray(text, static_cast<qsizetype>(strnlen(text, FT_DESCRIPTION_SIZE)));
        }
        open.status = backend_.FT_OpenEx(pArg1, Flags, pHandle);
        opens.push_back(open);
        return open.status;
    }
    FT_STATUS FT_Close(FT_HANDLE ftHandle) override { return backend_.FT_Close(ftHandle); }
    FT_STATUS FT_GetQueueStatus(FT_HANDLE ftHandle, DWORD* lpdwAmountInRxQueue) override {
        return backend_.FT_GetQueueStatus(ftHandle, lpdwAmountInRxQueue);
    }
    FT_STATUS FT_Read(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToRead,
                      DWORD* lpdwBytesReturned) override {
        return backend_.FT_Read(ftHandle, lpBuffer, dwBytesToRead, lpdwBytesReturned);
    }
    FT_STATUS FT_Write(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToWrite,
                       DWORD* lpdwBytesWritten) override {
        return backend_.FT_Write(ftHandle, lpBuffer, dwBytesToWrite, lpdwBytesWritten);
    }
    FT_STATUS FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR ucTimer) override {
        return backend_.FT_SetLatencyTimer(ftHandle, ucTimer);
    }
    FT_STATUS FT_SetBitMode(FT_HANDLE ftHandle, UCHAR ucMask, UCHAR ucMode) override {
        return backend_.FT_SetBitMode(ftHandle, ucMask, ucMode);
    }
    D2xxFailureDetail LastFailureDetail() const override { return backend_.LastFailureDetail(); }
    QString Describe() const override { return backend_.Describe(); }

private:
    D2xx& backend_;
};
