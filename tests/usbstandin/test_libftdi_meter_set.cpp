// The meter set on the libftdi1 backend, through Debian's real libftdi1 and the stand-in libusb:
// libftdi1's own enumeration finds every simulated module on the bus, and each is opened by its
// serial number or its location.

#include "FindUsbStandin.h"
#include "UsbModuleLocation.h"
#include "meter/backends/LibFtdiD2xx.h"
#include "sim/SimulatedDriver.h"
#include "support/MeterSetChecks.h"

#include <QtTest>

#include <array>

namespace {

// The modules of the stand-in's simulated bus.
class UsbModules : public SimulatedModules {
public:
    explicit UsbModules(UsbStandinControl& usb) : usb_(usb) {}
    void SetModules(std::size_t count, bool shareSerial) override {
        usb_.Meter().Devices().SetDevices(UsbDeviceList::Modules(count, shareSerial));
    }
    void SetLevelDbm(std::size_t module, double levelDbm) override {
        usb_.Meter().Rf(module).SetLevelDbm(levelDbm);
    }
    void SetAttached(std::size_t module, bool attached) override {
        usb_.Meter().Devices().SetModuleAttached(module, attached);
    }

private:
    UsbStandinControl& usb_;
};

} // namespace

class TestLibFtdiMeterSet : public QObject {
    Q_OBJECT

    UsbStandinControl* usb_ = nullptr;

private slots:
    void initTestCase() {
        usb_ = FindUsbStandin();
        QVERIFY2(usb_ != nullptr, "libusb-1.0.so.0 is not the stand-in: run this test through "
                                  "ctest, which puts the stand-in's folder first in "
                                  "LD_LIBRARY_PATH");
    }
    void init() { usb_->Reset(); }

    // libftdi1 lists each module's interfaces with the module's USB serial and its port.
    void listsSerialsAndLocations() {
        UsbModules(*usb_).SetModules(2, false);
        LibFtdiD2xx library;
        DWORD count = 0;
        QCOMPARE(library.FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
        QCOMPARE(count, DWORD{4});
        const std::array<const char*, 4> serials{"DL000001A", "DL000001B", "DL000002A",
                                                 "DL000002B"};
        for (DWORD index = 0; index < count; ++index) {
            void* at = reinterpret_cast<void*>(uintptr_t{index});
            std::array<char, FT_SERIAL_NUMBER_SIZE> serial{};
            QCOMPARE(library.FT_ListDevices(at, serial.data(),
                                            FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER),
                     FT_OK);
            QCOMPARE(QByteArray(serial.data()), QByteArray(serials[index]));
            DWORD location = 0;
            QCOMPARE(library.FT_ListDevices(at, &location, FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION),
                     FT_OK);
            // Bus, port, then the interface's number from 1, a hexadecimal digit each.
            const DWORD port = UsbModuleLocation::PortOf(index / 2);
            QCOMPARE(location, (UsbModuleLocation::Bus * 16u + port) * 16u + index % 2 + 1);
        }
    }

    void twoModulesMeasureApart() {
        LibFtdiD2xx library;
        UsbModules modules(*usb_);
        meter_set_checks::TwoModulesMeasureApart(library, modules);
    }

    void sharedSerialFoundByLocation() {
        LibFtdiD2xx library;
        UsbModules modules(*usb_);
        meter_set_checks::SharedSerialFoundByLocation(library, modules);
    }

    void unpluggedModuleLeavesTheOther() {
        LibFtdiD2xx library;
        UsbModules modules(*usb_);
        meter_set_checks::UnpluggedModuleLeavesTheOther(library, modules);
        QCOMPARE(usb_->TransfersDroppedAtClose(), std::size_t{0});
    }

    // A serial that no module has, and a location where none is, open nothing.
    void opensNothingThatIsNotThere() {
        UsbModules(*usb_).SetModules(2, false);
        LibFtdiD2xx library;
        FT_HANDLE handle = nullptr;
        char serial[] = "DL000003A";
        QCOMPARE(library.FT_OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_DEVICE_NOT_FOUND);
        QVERIFY(library.LastFailureDetail().text.contains(QStringLiteral("DL000003A")));
        QCOMPARE(library.FT_OpenEx(reinterpret_cast<void*>(uintptr_t{0x341}), FT_OPEN_BY_LOCATION,
                                   &handle),
                 FT_DEVICE_NOT_FOUND);
        QCOMPARE(handle, nullptr);
        char other[] = "DL000002B";
        QCOMPARE(library.FT_OpenEx(other, FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
        QCOMPARE(library.FT_Close(handle), FT_OK);
    }
};

QTEST_GUILESS_MAIN(TestLibFtdiMeterSet)
#include "test_libftdi_meter_set.moc"
