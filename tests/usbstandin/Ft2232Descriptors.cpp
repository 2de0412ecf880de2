#include "Ft2232Descriptors.h"

#include <array>
#include <string_view>

namespace ft2232 {

namespace {

constexpr uint8_t EndpointsPerInterface = 2;
constexpr uint16_t EnglishUs = 0x0409;
constexpr uint8_t BusPowered = 0x80;
constexpr uint8_t HundredMilliamps = 50; // in units of 2 mA
constexpr uint8_t VendorClass = 0xFF;    // the vendor's own class, subclass and protocol

// By string index; index 0 is the language list, not text, and index 3 the module's own serial.
constexpr std::array<std::string_view, 3> Strings{"", "FTDI", "DLP2232M"};
constexpr uint8_t SerialStringIndex = 3;

// The configuration descriptor with everything it points at, freed as one.
struct OwnedConfig {
    libusb_config_descriptor config{};
    std::array<libusb_interface, Interfaces> interfaces{};
    std::array<libusb_interface_descriptor, Interfaces> settings{};
    std::array<std::array<libusb_endpoint_descriptor, EndpointsPerInterface>, Interfaces>
        endpoints{};
};

libusb_endpoint_descriptor Endpoint(unsigned char address) {
    libusb_endpoint_descriptor endpoint{};
    endpoint.bLength = LIBUSB_DT_ENDPOINT_SIZE;
    endpoint.bDescriptorType = LIBUSB_DT_ENDPOINT;
    endpoint.bEndpointAddress = address;
    endpoint.bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
    endpoint.wMaxPacketSize = MaxPacketSize;
    return endpoint;
}

void Put16(std::vector<uint8_t>& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

std::vector<uint8_t> DeviceBytes() {
    const libusb_device_descriptor d = DeviceDescriptor();
    std::vector<uint8_t> bytes{d.bLength, d.bDescriptorType};
    Put16(bytes, d.bcdUSB);
    bytes.insert(bytes.end(),
                 {d.bDeviceClass, d.bDeviceSubClass, d.bDeviceProtocol, d.bMaxPacketSize0});
    Put16(bytes, d.idVendor);
    Put16(bytes, d.idProduct);
    Put16(bytes, d.bcdDevice);
    bytes.insert(bytes.end(), {d.iManufacturer, d.iProduct, d.iSerialNumber, d.bNumConfigurations});
    return bytes;
}

std::vector<uint8_t> ConfigBytes() {
    libusb_config_descriptor* config = NewConfigDescriptor();
    std::vector<uint8_t> bytes{config->bLength, config->bDescriptorType};
    Put16(bytes, config->wTotalLength);
    bytes.insert(bytes.end(), {config->bNumInterfaces, config->bConfigurationValue,
                               config->iConfiguration, config->bmAttributes, config->MaxPower});
    for (uint8_t i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface_descriptor& s = config->interface[i].altsetting[0];
        bytes.insert(bytes.end(), {s.bLength, s.bDescriptorType, s.bInterfaceNumber,
                                   s.bAlternateSetting, s.bNumEndpoints, s.bInterfaceClass,
                                   s.bInterfaceSubClass, s.bInterfaceProtocol, s.iInterface});
        for (uint8_t e = 0; e < s.bNumEndpoints; ++e) {
            const libusb_endpoint_descriptor& endpoint = s.endpoint[e];
            bytes.insert(bytes.end(), {endpoint.bLength, endpoint.bDescriptorType,
                                       endpoint.bEndpointAddress, endpoint.bmAttributes});
            Put16(bytes, endpoint.wMaxPacketSize);
            bytes.push_back(endpoint.bInterval);
        }
    }
    FreeConfigDescriptor(config);
    return bytes;
}

std::optional<std::vector<uint8_t>> StringBytes(uint8_t index, std::string_view serial) {
    if (index == 0) {
        std::vector<uint8_t> bytes{4, LIBUSB_DT_STRING};
        Put16(bytes, EnglishUs);
        return bytes;
    }
    if (index > SerialStringIndex) {
        return std::nullopt;
    }
    // A string descriptor holds 126 characters at most.
    const std::string_view text =
        index == SerialStringIndex ? serial.substr(0, 126) : Strings[index];
    std::vector<uint8_t> bytes{static_cast<uint8_t>(2 + 2 * text.size()), LIBUSB_DT_STRING};
    for (const char c : text) {
        Put16(bytes, static_cast<uint8_t>(c));
    }
    return bytes;
}

} // namespace

libusb_device_descriptor DeviceDescriptor() {
    libusb_device_descriptor d{};
    d.bLength = LIBUSB_DT_DEVICE_SIZE;
    d.bDescriptorType = LIBUSB_DT_DEVICE;
    d.bcdUSB = 0x0200;
    d.bMaxPacketSize0 = 8;
    d.idVendor = VendorId;
    d.idProduct = ProductId;
    d.bcdDevice = DeviceRelease;
    d.iManufacturer = 1;
    d.iProduct = ProductStringIndex;
    d.iSerialNumber = SerialStringIndex;
    d.bNumConfigurations = 1;
    return d;
}

libusb_config_descriptor* NewConfigDescriptor() {
    auto* owned = new OwnedConfig;
    for (int i = 0; i < Interfaces; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        owned->endpoints[slot] = {Endpoint(InEndpoint(i)), Endpoint(OutEndpoint(i))};
        libusb_interface_descriptor& setting = owned->settings[slot];
        setting.bLength = LIBUSB_DT_INTERFACE_SIZE;
        setting.bDescriptorType = LIBUSB_DT_INTERFACE;
        setting.bInterfaceNumber = static_cast<uint8_t>(i);
        setting.bNumEndpoints = EndpointsPerInterface;
        setting.bInterfaceClass = VendorClass;
        setting.bInterfaceSubClass = VendorClass;
        setting.bInterfaceProtocol = VendorClass;
        setting.iInterface = ProductStringIndex;
        setting.endpoint = owned->endpoints[slot].data();
        owned->interfaces[slot].altsetting = &setting;
        owned->interfaces[slot].num_altsetting = 1;
    }
    libusb_config_descriptor& config = owned->config;
    config.bLength = LIBUSB_DT_CONFIG_SIZE;
    config.bDescriptorType = LIBUSB_DT_CONFIG;
    config.wTotalLength =
        LIBUSB_DT_CONFIG_SIZE +
        Interfaces * (LIBUSB_DT_INTERFACE_SIZE + EndpointsPerInterface * LIBUSB_DT_ENDPOINT_SIZE);
    config.bNumInterfaces = Interfaces;
    config.bConfigurationValue = ConfigurationValue;
    config.bmAttributes = BusPowered;
    config.MaxPower = HundredMilliamps;
    config.interface = owned->interfaces.data();
    return &owned->config;
}

void FreeConfigDescriptor(libusb_config_descriptor* config) {
    // The descriptor is the first member of its owner, so the two addresses are the same.
    delete reinterpret_cast<OwnedConfig*>(config);
}

std::optional<std::vector<uint8_t>> DescriptorBytes(uint8_t type, uint8_t index,
                                                    std::string_view serial) {
    switch (type) {
    case LIBUSB_DT_DEVICE:
        return index == 0 ? std::optional(DeviceBytes()) : std::nullopt;
    case LIBUSB_DT_CONFIG:
        return index == 0 ? std::optional(ConfigBytes()) : std::nullopt;
    case LIBUSB_DT_STRING:
        return StringBytes(index, serial);
    default:
        return std::nullopt;
    }
}

std::optional<int> InterfaceOfEndpoint(unsigned char endpoint) {
    for (int i = 0; i < Interfaces; ++i) {
        if (endpoint == InEndpoint(i) || endpoint == OutEndpoint(i)) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace ft2232
