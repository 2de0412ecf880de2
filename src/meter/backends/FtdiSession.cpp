#include "meter/backends/FtdiSession.h"

#include "meter/backends/PermissionHelp.h"

#include <ftdi.h>
#include <libusb.h>

#include <chrono>
#include <climits>
#include <vector>

// The vendor library and libftdi number the bit modes alike, so a mode passes through unchanged.
static_assert(BITMODE_RESET == 0 && BITMODE_MPSSE == 2);

namespace {

bool PermissionDenied(int openCode, const ListedInterface& chip) {
    if (openCode == -8) {
        return true;
    }
    if (openCode != -4) {
        return false;
    }
    if (chip.accessDenied) {
        return true;
    }
    // libftdi keeps libusb's reason to itself; asking again tells it.
    libusb_device_handle* handle = nullptr;
    const int code = libusb_open(chip.device, &handle);
    if (code == 0) {
        libusb_close(handle);
    }
    return code == LIBUSB_ERROR_ACCESS;
}

// The contexts of sessions whose reads libusb never gave back must outlive those reads: they stay
// allocated, and reachable, for the rest of the process.
std::vector<FtdiContextPtr>& KeptContexts() {
    static auto* kept = new std::vector<FtdiContextPtr>;
    return *kept;
}

} // namespace

bool InterfaceMatch::Matches(const ListedInterface& entry) const {
    if (!entry.described.Ok()) {
        return false;
    }
    switch (by) {
    case By::Description:
        return entry.description == text;
    case By::Serial:
        return !entry.serial.isEmpty() && entry.serial == text;
    case By::Location:
        return entry.location == location;
    }
    return false;
}

QString InterfaceMatch::Describe() const {
    switch (by) {
    case By::Description:
        return QStringLiteral("described \"%1\"").arg(QString::fromLatin1(text));
    case By::Serial:
        return QStringLiteral("with the serial number \"%1\"").arg(QString::fromLatin1(text));
    case By::Location:
        return QStringLiteral("at location 0x%1").arg(location, 0, 16);
    }
    return {};
}

FtdiSession::FtdiSession(FtdiContextPtr context) : context_(std::move(context)) {}

FtdiSession::~FtdiSession() {
    Close();
}

std::unique_ptr<FtdiSession> FtdiSession::Open(const InterfaceMatch& match, FtdiOutcome& outcome) {
    FtdiContextPtr context = NewFtdiContext(outcome);
    if (context == nullptr) {
        return {};
    }
    ftdi_context* ftdi = context.get();
    uint8_t bus = 0;
    uint8_t address = 0;
    {
        // The list holds references on the context's devices: it goes before the context can.
        const FtdiInterfaceList list = ListFtdiInterfaces(ftdi);
        if (!list.outcome.Ok()) {
            outcome = list.outcome;
            return {};
        }
        const ListedInterface* chip = nullptr;
        for (const ListedInterface& entry : list.interfaces) {
            if (match.Matches(entry)) {
                chip = &entry;
                break;
            }
        }
        if (chip == nullptr) {
            outcome = {FT_DEVICE_NOT_FOUND,
                       QStringLiteral("No FTDI interface is %1").arg(match.Describe())};
            return {};
        }
        bus = chip->bus;
        address = chip->address;
        const int selected = ftdi_set_interface(
            ftdi, static_cast<ftdi_interface>(INTERFACE_A + chip->interfaceIndex));
        if (selected < 0) {
            outcome = FtdiOutcome::Failure(FtdiCall::SetInterface, selected, ftdi->error_str);
            return {};
        }
        ftdi->usb_write_timeout = UsbTimeoutMs;
        ftdi->usb_read_timeout = UsbTimeoutMs;
        const int opened = ftdi_usb_open_dev(ftdi, chip->device);
        if (opened < 0) {
            outcome = FtdiOutcome::Failure(FtdiCall::OpenDev, opened, ftdi->error_str);
            if (PermissionDenied(opened, *chip)) {
                outcome.detail = PermissionHelp(chip->bus, chip->address) +
                                 QStringLiteral(" (%1)").arg(outcome.detail);
                outcome.accessDenied = true;
            }
            return {};
        }
    }
    std::unique_ptr<FtdiSession> session(new FtdiSession(std::move(context)));
    session->bus_ = bus;
    session->address_ = address;
    // libftdi names endpoints from the host's side of the write: out_ep is the chip's IN pipe.
    session->reader_ = std::make_unique<BulkInReader>(ftdi->usb_ctx, ftdi->usb_dev,
                                                      static_cast<unsigned char>(ftdi->out_ep),
                                                      ftdi->max_packet_size);
    outcome = session->reader_->Start();
    if (!outcome.Ok()) {
        session->Close();
        return {};
    }
    return session;
}

bool FtdiSession::StillOnBus() const {
    libusb_device** devices = nullptr;
    const ssize_t count = libusb_get_device_list(context_->usb_ctx, &devices);
    if (count < 0) {
        return true;
    }
    bool found = false;
    for (ssize_t i = 0; i < count && !found; ++i) {
        found = libusb_get_bus_number(devices[i]) == bus_ &&
                libusb_get_device_address(devices[i]) == address_;
    }
    libusb_free_device_list(devices, 1);
    return found;
}

FtdiOutcome FtdiSession::QueueStatus(DWORD& bytes) {
    reader_->Pump(0);
    if (!reader_->Failure().Ok()) {
        return reader_->Failure();
    }
    bytes = static_cast<DWORD>(reader_->Available());
    return {};
}

FtdiOutcome FtdiSession::Read(uint8_t* buffer, DWORD wanted, DWORD& got) {
    got = 0;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ReadTimeoutMs);
    while (true) {
        reader_->Pump(0);
        got += static_cast<DWORD>(reader_->Take(buffer + got, wanted - got));
        if (got == wanted) {
            return {};
        }
        if (!reader_->Failure().Ok()) {
            return reader_->Failure();
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            // As the vendor library after its read time-out: success with fewer bytes.
            return {};
        }
        reader_->Pump(static_cast<int>(std::min<long long>(left, 10)));
    }
}

FtdiOutcome FtdiSession::Write(const uint8_t* buffer, DWORD count, DWORD& written) {
    written = 0;
    if (count > static_cast<DWORD>(INT_MAX)) {
        return {FT_INVALID_PARAMETER, QStringLiteral("Too many bytes for one write")};
    }
    const int sent = ftdi_write_data(context_.get(), buffer, static_cast<int>(count));
    if (sent < 0) {
        return FtdiOutcome::Failure(FtdiCall::WriteData, sent, context_->error_str);
    }
    written = static_cast<DWORD>(sent);
    return {};
}

FtdiOutcome FtdiSession::SetLatencyTimer(UCHAR milliseconds) {
    const int code = ftdi_set_latency_timer(context_.get(), milliseconds);
    return code < 0 ? FtdiOutcome::Failure(FtdiCall::SetLatencyTimer, code, context_->error_str)
                    : FtdiOutcome{};
}

FtdiOutcome FtdiSession::SetBitMode(UCHAR mask, UCHAR mode) {
    const int code = ftdi_set_bitmode(context_.get(), mask, mode);
    return code < 0 ? FtdiOutcome::Failure(FtdiCall::SetBitMode, code, context_->error_str)
                    : FtdiOutcome{};
}

FtdiOutcome FtdiSession::Close() {
    if (closed_) {
        return {};
    }
    closed_ = true;
    const bool gone = reader_ != nullptr && reader_->DeviceGone();
    if (reader_ != nullptr && !reader_->Stop()) {
        // Transfers still with libusb: the reader has kept them apart, and the context must
        // outlive them. The module itself is let go, or no later open could claim it.
        reader_.reset();
        ftdi_usb_close(context_.get());
        KeptContexts().push_back(std::move(context_));
        return {FT_IO_ERROR, QStringLiteral("The module did not give back its pending reads")};
    }
    reader_.reset();
    const int code = ftdi_usb_close(context_.get());
    // An unplugged module cannot release its interface; its handle is freed all the same. libftdi
    // keeps libusb's reason to itself, so the bus tells whether the module has gone.
    if (code < 0 && !gone && StillOnBus()) {
        return FtdiOutcome::Failure(FtdiCall::Close, code, context_->error_str);
    }
    return {};
}
