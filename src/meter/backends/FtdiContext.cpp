#include "meter/backends/FtdiContext.h"

#include <ftdi.h>
#include <libusb.h>

#include <cstdlib>

void FtdiContextFree::operator()(ftdi_context* context) const {
    ftdi_free(context);
}

FtdiContextPtr NewFtdiContext(FtdiOutcome& outcome) {
    // ftdi_new would hide why it failed; a zeroed context can be taken down after a failed init.
    auto* context = static_cast<ftdi_context*>(std::calloc(1, sizeof(ftdi_context)));
    if (context == nullptr) {
        outcome = {FT_INSUFFICIENT_RESOURCES, QStringLiteral("Out of memory for libftdi")};
        return {};
    }
    const int code = ftdi_init(context);
    if (code < 0) {
        outcome = FtdiOutcome::Failure(FtdiCall::Init, code, context->error_str);
        ftdi_free(context);
        return {};
    }
    outcome = {};
    return FtdiContextPtr(context);
}

void UsbDeviceUnref::operator()(libusb_device* device) const {
    libusb_unref_device(device);
}
