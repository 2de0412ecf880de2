#pragma once

#include <libusb-1.0/libusb.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The USB face of the meter's FT2232 module (a DLP2232M): one configuration with interfaces A and
// B, each a pair of 64-byte bulk endpoints, and the strings its EEPROM holds: its maker, its
// product and its serial number.
namespace ft2232 {

inline constexpr uint16_t VendorId = 0x0403;
inline constexpr uint16_t ProductId = 0x6010;
inline constexpr uint16_t DeviceRelease = 0x0500; // tells libftdi the chip is a 2232C/D
inline constexpr int Interfaces = 2;
inline constexpr uint16_t MaxPacketSize = 64;
inline constexpr uint8_t ConfigurationValue = 1;
inline constexpr uint8_t ProductStringIndex = 2;
// The two modem-status bytes that begin every packet the chip sends, and its answer to a
// modem-status request: CTS and DSR clear, transmitter empty.
inline constexpr std::array<uint8_t, 2> ModemStatus{0x01, 0x60};

libusb_device_descriptor DeviceDescriptor();

// A fresh copy of the configuration descriptor, to be handed back to FreeConfigDescriptor.
libusb_config_descriptor* NewConfigDescriptor();
void FreeConfigDescriptor(libusb_config_descriptor* config);

// A descriptor as a GET_DESCRIPTOR request reads it, the module's serial string its own; nothing
// for one the chip does not have.
std::optional<std::vector<uint8_t>> DescriptorBytes(uint8_t type, uint8_t index,
                                                    std::string_view serial);

// The interface (0 is A) a bulk endpoint belongs to, and its endpoints.
std::optional<int> InterfaceOfEndpoint(unsigned char endpoint);
inline constexpr unsigned char InEndpoint(int interfaceIndex) {
    return static_cast<unsigned char>(0x81 + 2 * interfaceIndex);
}
inline constexpr unsigned char OutEndpoint(int interfaceIndex) {
    return static_cast<unsigned char>(0x02 + 2 * interfaceIndex);
}

} // namespace ft2232
