#pragma once

#include "meter/D2xx.h"
#include "meter/backends/BulkInReader.h"
#include "meter/backends/FtdiContext.h"
#include "meter/backends/FtdiEnumeration.h"
#include "meter/backends/FtdiErrors.h"

#include <QByteArray>

#include <memory>

// Which interface FT_OpenEx asks for: by description, serial number or location id, as the
// interfaces are listed.
struct InterfaceMatch {
    enum class By { Description, Serial, Location };
    By by = By::Description;
    QByteArray text;
    DWORD location = 0;

    bool Matches(const ListedInterface& entry) const;
    // "described \"DLP2232M A\"", for the user.
    QString Describe() const;
};

// One opened interface of an FTDI chip through libftdi1, with reads kept pending in the
// background like the vendor driver's.
class FtdiSession {
public:
    // Bounds on the wait of a read for bytes not yet received, and on each USB request libftdi
    // makes: writes and the chip's settings.
    static constexpr int ReadTimeoutMs = 1000;
    static constexpr int UsbTimeoutMs = 1000;

    // Opens the first interface that matches; null, with the reason, when none opens.
    static std::unique_ptr<FtdiSession> Open(const InterfaceMatch& match, FtdiOutcome& outcome);
    ~FtdiSession();
    FtdiSession(const FtdiSession&) = delete;
    FtdiSession& operator=(const FtdiSession&) = delete;

    FtdiOutcome QueueStatus(DWORD& bytes);
    FtdiOutcome Read(uint8_t* buffer, DWORD wanted, DWORD& got);
    FtdiOutcome Write(const uint8_t* buffer, DWORD count, DWORD& written);
    FtdiOutcome SetLatencyTimer(UCHAR milliseconds);
    FtdiOutcome SetBitMode(UCHAR mask, UCHAR mode);
    FtdiOutcome Close();

private:
    explicit FtdiSession(FtdiContextPtr context);

    // Whether the module is still listed where it was opened; after an unplug (and a re-plug,
    // which gives it a new address) it is not.
    bool StillOnBus() const;

    FtdiContextPtr context_;
    std::unique_ptr<BulkInReader> reader_;
    uint8_t bus_ = 0;
    uint8_t address_ = 0;
    bool closed_ = false;
};
