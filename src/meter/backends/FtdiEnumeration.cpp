#include "meter/backends/FtdiEnumeration.h"

#include "meter/backends/InterfaceNaming.h"
#include "meter/backends/PermissionHelp.h"

#include <QFile>

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <array>

namespace {

struct DeviceListFree {
    void operator()(ftdi_device_list* list) const { ftdi_list_free(&list); }
};

int InterfaceCount(libusb_device* device, uint16_t productId) {
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) < 0 &&
        libusb_get_config_descriptor(device, 0, &config) < 0) {
        return DefaultInterfaceCount(productId);
    }
    const int count = config->bNumInterfaces;
    libusb_free_config_descriptor(config);
    return count > 0 ? count : DefaultInterfaceCount(productId);
}

// The chip's port path from the root hub; empty when it cannot be read.
std::vector<uint8_t> PortPath(libusb_device* device) {
    std::array<uint8_t, 7> ports{};
    const int depth = libusb_get_port_numbers(device, ports.data(), static_cast<int>(ports.size()));
    if (depth <= 0) {
        return {};
    }
    return std::vector<uint8_t>(ports.begin(), ports.begin() + depth);
}

// The kernel publishes the product and serial strings to every user, so a chip this account may
// not open can still be named.
bool ReadSysfsString(libusb_device* device, const std::vector<uint8_t>& ports, const char* name,
                     QByteArray& text) {
    if (ports.empty()) {
        return false;
    }
    QFile file(
        QStringLiteral("/sys/bus/usb/devices/%1/%2")
            .arg(SysfsDeviceName(libusb_get_bus_number(device), ports), QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    text = file.readAll().trimmed();
    return true;
}

struct ChipStrings {
    bool gone = false;
    bool accessDenied = false;
    QByteArray product;
    QByteArray serial;
    // Whether the product could be read; the serial's failure fails nothing.
    FtdiOutcome outcome;
};

// One string descriptor: its text, or the libusb error.
int ReadString(libusb_device_handle* handle, uint8_t stringIndex, QByteArray& text) {
    if (stringIndex == 0) {
        return 0;
    }
    std::array<unsigned char, 256> buffer{};
    const int length = libusb_get_string_descriptor_ascii(handle, stringIndex, buffer.data(),
                                                          static_cast<int>(buffer.size()));
    if (length >= 0) {
        text = QByteArray(reinterpret_cast<const char*>(buffer.data()), length);
    }
    return length;
}

ChipStrings ReadStrings(libusb_device* device, const libusb_device_descriptor& descriptor,
                        const std::vector<uint8_t>& ports) {
    ChipStrings result;
    libusb_device_handle* handle = nullptr;
    const int opened = libusb_open(device, &handle);
    if (opened == LIBUSB_ERROR_NO_DEVICE) {
        result.gone = true;
        return result;
    }
    if (opened == LIBUSB_ERROR_ACCESS) {
        result.accessDenied = true;
        if (!ReadSysfsString(device, ports, "product", result.product)) {
            result.outcome = {
                LookUpFtdiError(FtdiCall::Usb, opened).status,
                PermissionHelp(libusb_get_bus_number(device), libusb_get_device_address(device)),
                true};
        }
        ReadSysfsString(device, ports, "serial", result.serial);
        return result;
    }
    if (opened < 0) {
        result.outcome = FtdiOutcome::Failure(FtdiCall::Usb, opened, libusb_strerror(opened));
        return result;
    }
    const int product = ReadString(handle, descriptor.iProduct, result.product);
    const int serial =
        product < 0 ? product : ReadString(handle, descriptor.iSerialNumber, result.serial);
    if (product == LIBUSB_ERROR_NO_DEVICE || serial == LIBUSB_ERROR_NO_DEVICE) {
        result.gone = true;
    } else if (product < 0) {
        result.outcome = FtdiOutcome::Failure(FtdiCall::Usb, product, libusb_strerror(product));
    }
    libusb_close(handle);
    return result;
}

} // namespace

FtdiInterfaceList ListFtdiInterfaces(ftdi_context* context) {
    FtdiInterfaceList list;
    ftdi_device_list* found = nullptr;
    // Vendor and product 0 ask for FTDI's default ids.
    const int count = ftdi_usb_find_all(context, &found, 0, 0);
    const std::unique_ptr<ftdi_device_list, DeviceListFree> owner(found);
    if (count < 0) {
        list.outcome = FtdiOutcome::Failure(FtdiCall::FindAll, count, context->error_str);
        return list;
    }
    for (ftdi_device_list* node = found; node != nullptr; node = node->next) {
        libusb_device* device = node->dev;
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(device, &descriptor) < 0) {
            continue;
        }
        const std::vector<uint8_t> ports = PortPath(device);
        const ChipStrings strings = ReadStrings(device, descriptor, ports);
        if (strings.gone) {
            continue;
        }
        list.devices.emplace_back(libusb_ref_device(device));
        // libftdi reaches interfaces A to D.
        const int interfaces = std::min(InterfaceCount(device, descriptor.idProduct), 4);
        const uint8_t bus = libusb_get_bus_number(device);
        for (int index = 0; index < interfaces; ++index) {
            ListedInterface entry;
            entry.description = InterfaceDescription(strings.product, interfaces, index);
            entry.serial = strings.serial.isEmpty()
                               ? QByteArray()
                               : InterfaceSerial(strings.serial, interfaces, index);
            if (!ports.empty()) {
                entry.location = InterfaceLocation(bus, ports, index);
            }
            entry.device = device;
            entry.bus = bus;
            entry.address = libusb_get_device_address(device);
            entry.interfaceIndex = index;
            entry.accessDenied = strings.accessDenied;
            entry.described = strings.outcome;
            list.interfaces.push_back(std::move(entry));
        }
    }
    return list;
}
