#include "sim/SimulatedD2xx.h"

FT_STATUS SimulatedD2xx::FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags) {
    return driver_.FT_ListDevices(pArg1, pArg2, Flags);
}

FT_STATUS SimulatedD2xx::FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle) {
    return driver_.FT_OpenEx(pArg1, Flags, pHandle);
}

FT_STATUS SimulatedD2xx::FT_Close(FT_HANDLE ftHandle) {
    return driver_.FT_Close(ftHandle);
}

FT_STATUS SimulatedD2xx::FT_GetQueueStatus(FT_HANDLE ftHandle, DWORD* lpdwAmountInRxQueue) {
    return driver_.FT_GetQueueStatus(ftHandle, lpdwAmountInRxQueue);
}

FT_STATUS SimulatedD2xx::FT_Read(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToRead,
                                 DWORD* lpdwBytesReturned) {
    return driver_.FT_Read(ftHandle, lpBuffer, dwBytesToRead, lpdwBytesReturned);
}

FT_STATUS SimulatedD2xx::FT_Write(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToWrite,
                                  DWORD* lpdwBytesWritten) {
    return driver_.FT_Write(ftHandle, lpBuffer, dwBytesToWrite, lpdwBytesWritten);
}

FT_STATUS SimulatedD2xx::FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR ucTimer) {
    return driver_.FT_SetLatencyTimer(ftHandle, ucTimer);
}

FT_STATUS SimulatedD2xx::FT_SetBitMode(FT_HANDLE ftHandle, UCHAR ucMask, UCHAR ucMode) {
    return driver_.FT_SetBitMode(ftHandle, ucMask, ucMode);
}
