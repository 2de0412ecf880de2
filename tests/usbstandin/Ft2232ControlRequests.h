#pragma once

#include "LibusbObjects.h"

#include <cstdint>

// A control request's setup stage, in host byte order.
struct ControlSetup {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
};

// Answers one control request as the FT2232 does: the standard requests every device serves and
// FTDI's vendor requests. Returns the bytes moved in the data stage, or a libusb error code:
// LIBUSB_ERROR_PIPE where the chip stalls the request.
int AnswerControlRequest(libusb_device_handle& handle, const ControlSetup& setup,
                         unsigned char* data);
