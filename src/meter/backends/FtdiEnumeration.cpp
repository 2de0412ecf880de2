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

// The kernel publishes the product string to every user, so a chip this account may not open
// can still be named.
bool ReadSysfsProduct(libusb_device* device, QByteArray& product) {
    std::array<uint8_t, 7> ports{};
    const int depth = libusb_get_port_numbers(device, ports.data(), static_cast<int>(ports.size()));
    if (depth <= 0) {
        return false;
    }
    QFile file(QStringLiteral("/sys/bus/usb/devices/%1/product")
                   .arg(SysfsDeviceName(libusb_get_bus_number(device),
                                        std::span(ports.data(), static_cast<std::size_t>(depth)))));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    product = file.readAll().trimmed();
    return true;
}

struct ProductString {
    bool gone = false;
    bool accessDenied = false;
    QByteArray text;
    FtdiOutcome outcome;
};

ProductString ReadProduct(libusb_device* device, uint8_t stringIndex) {
    ProductString result;
    libusb_device_handle* handle = nullptr;
    const int opened = libusb_open(device, &handle);
    if (opened == LIBUSB_ERROR_NO_DEVICE) {
        result.gone = true;
        return result;
    }
    if (opened == LIBUSB_ERROR_ACCESS) {
        result.accessDenied = true;
        if (!ReadSysfsProduct(device, result.text)) {
            result.outcome = {
                LookUpFtdiError(FtdiCall::Usb, opened).status,
                PermissionHelp(libusb_get_bus_number(device), libusb_get_device_address(device)),
                true};
        }
        return result;
    }
    if (opened < 0) {
        result.outcome = FtdiOutcome::Failure(FtdiCall::Usb, opened, libusb_strerror(opened));
        return result;
    }
    if (stringIndex != 0) {
        std::array<unsigned char, 256> text{};
        const int length = libusb_get_string_descriptor_ascii(handle, stringIndex, text.data(),
                                                              static_cast<int>(text.size()));
        if (length == LIBUSB_ERROR_NO_DEVICE) {
            result.gone = true;
        } else if (length < 0) {
            result.outcome = FtdiOutcome::Failure(FtdiCall::Usb, length, libusb_strerror(length));
        } else {
            result.text = QByteArray(reinterpret_cast<const char*>(text.data()), length);
        }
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
        const ProductString product = ReadProduct(device, descriptor.iProduct);
        if (product.gone) {
            continue;
        }
        list.devices.emplace_back(libusb_ref_device(device));
        // libftdi reaches interfaces A to D.
        const int interfaces = std::min(InterfaceCount(device, descriptor.idProduct), 4);
        for (int index = 0; index < interfaces; ++index) {
            ListedInterface entry;
            entry.description = InterfaceDescription(product.text, interfaces, index);
            entry.device = device;
            entry.bus = libusb_get_bus_number(device);
            entry.address = libusb_get_device_address(device);
            entry.interfaceIndex = index;
            entry.accessDenied = product.accessDenied;
            entry.described = product.outcome;
            list.interfaces.push_back(std::move(entry));
        }
    }
    return list;
}
