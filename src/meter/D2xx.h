#pragma once

#include <QString>

#include <cstdint>

// The vendor library's types, status codes and flags, written from its published C interface.
using FT_STATUS = uint32_t;
using FT_HANDLE = void*;
using DWORD = uint32_t;
using UCHAR = unsigned char;

enum : FT_STATUS {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_DEVICE_NOT_OPENED_FOR_ERASE = 8,
    FT_DEVICE_NOT_OPENED_FOR_WRITE = 9,
    FT_FAILED_TO_WRITE_DEVICE = 10,
    FT_EEPROM_READ_FAILED = 11,
    FT_EEPROM_WRITE_FAILED = 12,
    FT_EEPROM_ERASE_FAILED = 13,
    FT_EEPROM_NOT_PRESENT = 14,
    FT_EEPROM_NOT_PROGRAMMED = 15,
    FT_INVALID_ARGS = 16,
    FT_NOT_SUPPORTED = 17,
    FT_OTHER_ERROR = 18,
};

inline constexpr DWORD FT_LIST_NUMBER_ONLY = 0x80000000;
inline constexpr DWORD FT_LIST_BY_INDEX = 0x40000000;
inline constexpr DWORD FT_OPEN_BY_SERIAL_NUMBER = 1;
inline constexpr DWORD FT_OPEN_BY_DESCRIPTION = 2;
inline constexpr DWORD FT_OPEN_BY_LOCATION = 4;
// The library's longest description and serial number, NUL included.
inline constexpr int FT_DESCRIPTION_SIZE = 64;
inline constexpr int FT_SERIAL_NUMBER_SIZE = 16;

// What an adapter knows of its last failed call beyond the status code.
struct D2xxFailureDetail {
    // A sentence for the user; empty when there is nothing to add.
    QString text;
    // The module is there, but this user may not open it.
    bool accessDenied = false;
};

// One method per library function the meter link calls, with the library's own arguments.
// FT_ListDevices serves four calls: the device count (FT_LIST_NUMBER_ONLY, pArg1 a DWORD*), and
// by index (FT_LIST_BY_INDEX, pArg1 the index by value) a description (| FT_OPEN_BY_DESCRIPTION,
// pArg2 a buffer of FT_DESCRIPTION_SIZE bytes), a serial number (| FT_OPEN_BY_SERIAL_NUMBER,
// pArg2 a buffer of FT_SERIAL_NUMBER_SIZE bytes) or a location id (| FT_OPEN_BY_LOCATION, pArg2 a
// DWORD*). FT_OpenEx opens by description or serial number (pArg1 the NUL-terminated text) or by
// location id (pArg1 the id by value). Each interface of a chip of several is a device of its
// own: an FT2232's serial numbers are the chip's with "A" or "B" appended.
class D2xx {
public:
    virtual ~D2xx() = default;
    virtual FT_STATUS FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags) = 0;
    virtual FT_STATUS FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle) = 0;
    virtual FT_STATUS FT_Close(FT_HANDLE ftHandle) = 0;
    virtual FT_STATUS FT_GetQueueStatus(FT_HANDLE ftHandle, DWORD* lpdwAmountInRxQueue) = 0;
    virtual FT_STATUS FT_Read(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToRead,
                              DWORD* lpdwBytesReturned) = 0;
    virtual FT_STATUS FT_Write(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToWrite,
                               DWORD* lpdwBytesWritten) = 0;
    virtual FT_STATUS FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR ucTimer) = 0;
    virtual FT_STATUS FT_SetBitMode(FT_HANDLE ftHandle, UCHAR ucMask, UCHAR ucMode) = 0;

    // About the last call, when it failed; the vendor library itself knows nothing more.
    virtual D2xxFailureDetail LastFailureDetail() const { return {}; }
    // Which library this is, for the user: its kind, and its file or version where known.
    virtual QString Describe() const = 0;
};
