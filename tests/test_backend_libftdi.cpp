#include "meter/backends/FtdiErrors.h"
#include "meter/backends/InterfaceNaming.h"
#include "meter/backends/LibFtdiD2xx.h"
#include "meter/backends/PermissionHelp.h"

#include <libusb.h>

#include <QSet>
#include <QtTest>

#include <array>
#include <cstdint>

Q_DECLARE_METATYPE(FtdiCall)

namespace {

// Kept by hand: a value added to FtdiCall has to be added here too, or the check for a fallback
// row will not cover it.
const std::array AllCalls{FtdiCall::Init,        FtdiCall::FindAll,   FtdiCall::SetInterface,
                          FtdiCall::OpenDev,     FtdiCall::Close,     FtdiCall::SetLatencyTimer,
                          FtdiCall::SetBitMode,  FtdiCall::WriteData, FtdiCall::Usb,
                          FtdiCall::ReadTransfer};

} // namespace

class BackendLibFtdi : public QObject {
    Q_OBJECT

private slots:
    // A code has a meaning only together with its call. For example, -5 is FT_IO_ERROR from
    // FindAll but FT_DEVICE_NOT_OPENED from OpenDev, and -3 differs between Init and FindAll.
    void mapsFailuresToVendorStatus_data() {
        QTest::addColumn<FtdiCall>("call");
        QTest::addColumn<int>("code");
        QTest::addColumn<uint>("status");

        QTest::newRow("libusb cannot start") << FtdiCall::Init << -3 << uint(FT_OTHER_ERROR);
        QTest::newRow("no memory to list")
            << FtdiCall::FindAll << -3 << uint(FT_INSUFFICIENT_RESOURCES);
        QTest::newRow("device list unreadable") << FtdiCall::FindAll << -5 << uint(FT_IO_ERROR);
        QTest::newRow("open refused") << FtdiCall::OpenDev << -4 << uint(FT_DEVICE_NOT_OPENED);
        QTest::newRow("interface claimed elsewhere")
            << FtdiCall::OpenDev << -5 << uint(FT_DEVICE_NOT_OPENED);
        QTest::newRow("reset refused") << FtdiCall::OpenDev << -6 << uint(FT_IO_ERROR);
        QTest::newRow("no permission to detach")
            << FtdiCall::OpenDev << -8 << uint(FT_DEVICE_NOT_OPENED);
        QTest::newRow("latency out of range")
            << FtdiCall::SetLatencyTimer << -1 << uint(FT_INVALID_PARAMETER);
        QTest::newRow("latency refused") << FtdiCall::SetLatencyTimer << -2 << uint(FT_IO_ERROR);
        QTest::newRow("bit mode refused") << FtdiCall::SetBitMode << -1 << uint(FT_IO_ERROR);
        QTest::newRow("bit mode without device")
            << FtdiCall::SetBitMode << -2 << uint(FT_DEVICE_NOT_OPENED);
        QTest::newRow("bulk write failed") << FtdiCall::WriteData << -1 << uint(FT_IO_ERROR);
        // Only the code for a missing device gets its own status here; -1 above and the libusb
        // code below both become FT_IO_ERROR.
        QTest::newRow("write without device")
            << FtdiCall::WriteData << -666 << uint(FT_DEVICE_NOT_OPENED);
        QTest::newRow("write, libusb code") << FtdiCall::WriteData << -7 << uint(FT_IO_ERROR);
        QTest::newRow("release refused") << FtdiCall::Close << -1 << uint(FT_IO_ERROR);
        QTest::newRow("usb access denied")
            << FtdiCall::Usb << int(LIBUSB_ERROR_ACCESS) << uint(FT_DEVICE_NOT_OPENED);
        QTest::newRow("usb device gone")
            << FtdiCall::Usb << int(LIBUSB_ERROR_NO_DEVICE) << uint(FT_DEVICE_NOT_FOUND);
        QTest::newRow("usb out of memory")
            << FtdiCall::Usb << int(LIBUSB_ERROR_NO_MEM) << uint(FT_INSUFFICIENT_RESOURCES);
        // Stands for a code the table does not list, so the answer has to come from the call's
        // fallback row.
        QTest::newRow("usb unknown code") << FtdiCall::Usb << -1234 << uint(FT_OTHER_ERROR);
        // ReadTransfer takes codes from two libusb enums. Transfer statuses such as
        // LIBUSB_TRANSFER_STALL are positive and submission errors such as LIBUSB_ERROR_NO_MEM are
        // negative, so both fit under one call without clashing.
        QTest::newRow("unplugged while reading")
            << FtdiCall::ReadTransfer << int(LIBUSB_TRANSFER_NO_DEVICE) << uint(FT_IO_ERROR);
        QTest::newRow("read stalled")
            << FtdiCall::ReadTransfer << int(LIBUSB_TRANSFER_STALL) << uint(FT_IO_ERROR);
        QTest::newRow("read submission without memory")
            << FtdiCall::ReadTransfer << int(LIBUSB_ERROR_NO_MEM)
            << uint(FT_INSUFFICIENT_RESOURCES);
    }
    // The table lookup and FtdiOutcome::Failure are two ways to the same status, and both must
    // agree for every row.
    void mapsFailuresToVendorStatus() {
        QFETCH(FtdiCall, call);
        QFETCH(int, code);
        QFETCH(uint, status);
        QCOMPARE(uint(LookUpFtdiError(call, code).status), status);
        QCOMPARE(uint(FtdiOutcome::Failure(call, code).status), status);
    }

    // Guards the table as a whole: each row must report a failure, with a status no higher than
    // FT_OTHER_ERROR, and no pair of call and code may occur twice, as one failure would then have
    // two answers. A failed check prints the row's meaning.
    void everyCallHasOneRowPerCodeAndAFallback() {
        QSet<QPair<int, int>> seen;
        for (const FtdiErrorRow& row : FtdiErrorTable()) {
            QVERIFY2(row.status != FT_OK, row.meaning);
            QVERIFY2(row.status <= FT_OTHER_ERROR, row.meaning);
            // The call is turned into an int so that the pair can be hashed by QSet. Equal codes
            // of different calls remain different keys.
            const QPair<int, int> key(static_cast<int>(row.call), row.code);
            QVERIFY2(!seen.contains(key), row.meaning);
            seen.insert(key);
        }
        for (FtdiCall call : AllCalls) {
            // No row is meant to list 424242, so the lookup must land on the AnyOtherCode row, and
            // on the one belonging to the same call.
            const FtdiErrorRow& row = LookUpFtdiError(call, 424242);
            QCOMPARE(row.call, call);
            QCOMPARE(row.code, AnyOtherCode);
        }
    }

    // The text must carry the libftdi function name, the code, the table's meaning and the detail
    // passed in. Without a detail, no opening bracket may be left behind.
    void describesTheFailureForTheUser() {
        const QString text = DescribeFtdiError(FtdiCall::OpenDev, -5, "unable to claim usb device");
        QVERIFY(text.contains(QStringLiteral("ftdi_usb_open_dev")));
        QVERIFY(text.contains(QStringLiteral("-5")));
        QVERIFY(text.contains(QStringLiteral("another program or driver holds it")));
        QVERIFY(text.contains(QStringLiteral("unable to claim usb device")));
        QVERIFY(!DescribeFtdiError(FtdiCall::Close, -1).contains(QLatin1Char('(')));
    }

    // The index counts from 0 and becomes a letter, 0 for A and 3 for D. The suffix depends on the
    // number of interfaces, not on the product text: a single interface gets none, while an empty
    // product string on a dual chip still gives " B".
    void namesInterfacesAsTheVendorLibrary_data() {
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<int>("interfaces");
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("description");
        QTest::newRow("dual, A") << QByteArray("DLP2232M") << 2 << 0 << QByteArray("DLP2232M A");
        QTest::newRow("dual, B") << QByteArray("DLP2232M") << 2 << 1 << QByteArray("DLP2232M B");
        QTest::newRow("quad, D") << QByteArray("Quad RS232-HS") << 4 << 3
                                 << QByteArray("Quad RS232-HS D");
        QTest::newRow("single") << QByteArray("FT232R USB UART") << 1 << 0
                                << QByteArray("FT232R USB UART");
        QTest::newRow("no product string") << QByteArray() << 2 << 1 << QByteArray(" B");
        QTest::newRow("long single, cut to fit")
            << QByteArray(80, 'x') << 1 << 0 << QByteArray(FT_DESCRIPTION_SIZE - 1, 'x');
        // The product text is cut, never the suffix, since both interfaces would otherwise end up
        // with the same name. FT_DESCRIPTION_SIZE - 3 characters plus the two of " B" give
        // FT_DESCRIPTION_SIZE - 1, the same limit as for a single interface.
        QTest::newRow("long dual, suffix kept")
            << QByteArray(80, 'x') << 2 << 1 << QByteArray(FT_DESCRIPTION_SIZE - 3, 'x') + " B";
    }
    void namesInterfacesAsTheVendorLibrary() {
        QFETCH(QByteArray, product);
        QFETCH(int, interfaces);
        QFETCH(int, index);
        QFETCH(QByteArray, description);
        QCOMPARE(InterfaceDescription(product, interfaces, index), description);
    }

    void serialsAsTheVendorLibrary_data() {
        QTest::addColumn<QByteArray>("chip");
        QTest::addColumn<int>("interfaces");
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("serial");
        QTest::newRow("dual, A") << QByteArray("DL000001") << 2 << 0 << QByteArray("DL000001A");
        QTest::newRow("dual, B") << QByteArray("DL000001") << 2 << 1 << QByteArray("DL000001B");
        QTest::newRow("single") << QByteArray("A600XYZ") << 1 << 0 << QByteArray("A600XYZ");
        QTest::newRow("long single, cut to fit")
            << QByteArray(20, 's') << 1 << 0 << QByteArray(FT_SERIAL_NUMBER_SIZE - 1, 's');
        QTest::newRow("long dual, letter kept")
            << QByteArray(20, 's') << 2 << 1 << QByteArray(FT_SERIAL_NUMBER_SIZE - 2, 's') + "B";
    }
    void serialsAsTheVendorLibrary() {
        QFETCH(QByteArray, chip);
        QFETCH(int, interfaces);
        QFETCH(int, index);
        QFETCH(QByteArray, serial);
        QCOMPARE(InterfaceSerial(chip, interfaces, index), serial);
    }

    void locations_data() {
        QTest::addColumn<int>("bus");
        QTest::addColumn<QByteArray>("ports");
        QTest::addColumn<int>("index");
        QTest::addColumn<qlonglong>("location"); // -1: none
        QTest::newRow("root port, A") << 3 << QByteArray("\x02", 1) << 0 << 0x321LL;
        QTest::newRow("root port, B") << 3 << QByteArray("\x02", 1) << 1 << 0x322LL;
        QTest::newRow("behind hubs") << 1 << QByteArray("\x02\x01\x07", 3) << 0 << 0x12171LL;
        QTest::newRow("bus 255, five ports")
            << 255 << QByteArray("\x0F\x0F\x0F\x0F\x0F", 5) << 3 << 0xFFFFFFF4LL;
        QTest::newRow("six ports do not fit")
            << 1 << QByteArray("\x01\x01\x01\x01\x01\x01", 6) << 0 << -1LL;
        QTest::newRow("port 16 does not fit") << 1 << QByteArray("\x10", 1) << 0 << -1LL;
    }
    void locations() {
        QFETCH(int, bus);
        QFETCH(QByteArray, ports);
        QFETCH(int, index);
        QFETCH(qlonglong, location);
        const std::span<const uint8_t> path(reinterpret_cast<const uint8_t*>(ports.constData()),
                                            static_cast<std::size_t>(ports.size()));
        const std::optional<DWORD> made = InterfaceLocation(static_cast<uint8_t>(bus), path, index);
        QCOMPARE(made.has_value(), location >= 0);
        if (made) {
            QCOMPARE(qlonglong(*made), location);
        }
    }

    void defaultInterfaceCounts_data() {
        QTest::addColumn<int>("productId");
        QTest::addColumn<int>("interfaces");
        QTest::newRow("FT2232") << 0x6010 << 2;
        QTest::newRow("FT4232H") << 0x6011 << 4;
        QTest::newRow("FT232R") << 0x6001 << 1;
        QTest::newRow("FT232H") << 0x6014 << 1;
    }
    void defaultInterfaceCounts() {
        QFETCH(int, productId);
        QFETCH(int, interfaces);
        QCOMPARE(DefaultInterfaceCount(static_cast<uint16_t>(productId)), interfaces);
    }

    // The ports are raw byte values, not digits. The first follows the bus after a dash and the
    // others are joined by dots, so bus 3 with ports 2, 1 and 7 gives "3-2.1.7".
    void sysfsNames_data() {
        QTest::addColumn<int>("bus");
        QTest::addColumn<QByteArray>("ports");
        QTest::addColumn<QString>("name");
        QTest::newRow("root port") << 1 << QByteArray("\x04", 1) << QStringLiteral("1-4");
        QTest::newRow("behind hubs")
            << 3 << QByteArray("\x02\x01\x07", 3) << QStringLiteral("3-2.1.7");
    }
    void sysfsNames() {
        QFETCH(int, bus);
        QFETCH(QByteArray, ports);
        QFETCH(QString, name);
        // The span only refers to the bytes of ports, which must stay alive and unchanged until
        // the call returns.
        const std::span<const uint8_t> path(reinterpret_cast<const uint8_t*>(ports.constData()),
                                            static_cast<std::size_t>(ports.size()));
        QCOMPARE(SysfsDeviceName(static_cast<uint8_t>(bus), path), name);
    }

    void permissionHelpSaysHowToInstallTheRule() {
        // Bus and device are padded to three digits: 1 becomes 001 and 23 becomes 023.
        const QString help = PermissionHelp(1, 23);
        QVERIFY(help.contains(QStringLiteral("bus 001, device 023")));
        QVERIFY(help.contains(QStringLiteral("60-wattline.rules")));
        QVERIFY(help.contains(
            QStringLiteral("udevadm control --reload-rules && sudo udevadm trigger")));
    }

    // Calls that need no USB: handles the backend never gave out, flags it does not serve.
    void refusesUnknownHandles() {
        LibFtdiD2xx library;
        // The address of a local variable is not null and yet cannot be a handle the backend gave
        // out. It has to be refused by comparison with the known handles, not by reading what it
        // points to.
        int notAHandle = 0;
        // A marker value: it must still be 99 after the refused FT_GetQueueStatus, which shows
        // that a failing call leaves the caller's output alone.
        DWORD count = 99;
        uint8_t buffer[4] = {};
        QCOMPARE(library.FT_GetQueueStatus(&notAHandle, &count), FT_INVALID_HANDLE);
        QVERIFY(!library.LastFailureDetail().text.isEmpty());
        QCOMPARE(count, DWORD{99});
        QCOMPARE(library.FT_Read(&notAHandle, buffer, 4, &count), FT_INVALID_HANDLE);
        QCOMPARE(library.FT_Write(&notAHandle, buffer, 4, &count), FT_INVALID_HANDLE);
        QCOMPARE(library.FT_SetLatencyTimer(&notAHandle, 16), FT_INVALID_HANDLE);
        QCOMPARE(library.FT_SetBitMode(&notAHandle, 0, 2), FT_INVALID_HANDLE);
        QCOMPARE(library.FT_Close(&notAHandle), FT_INVALID_HANDLE);
        QCOMPARE(library.FT_Close(nullptr), FT_INVALID_HANDLE);
    }

    void refusesCallsItDoesNotServe() {
        LibFtdiD2xx library;
        char description[] = "DLP2232M A";
        FT_HANDLE handle = nullptr;
        QCOMPARE(library.FT_OpenEx(description, 8 /* no way the library opens by */, &handle),
                 FT_NOT_SUPPORTED);
        QVERIFY(!library.LastFailureDetail().text.isEmpty());
        QCOMPARE(library.FT_OpenEx(nullptr, FT_OPEN_BY_DESCRIPTION, &handle), FT_INVALID_PARAMETER);
        QCOMPARE(library.FT_OpenEx(description, FT_OPEN_BY_DESCRIPTION, nullptr),
                 FT_INVALID_PARAMETER);
        QCOMPARE(handle, nullptr);
        DWORD count = 0;
        QCOMPARE(library.FT_ListDevices(&count, nullptr, 0), FT_NOT_SUPPORTED);
        QCOMPARE(library.FT_ListDevices(nullptr, nullptr, FT_LIST_NUMBER_ONLY),
                 FT_INVALID_PARAMETER);
        QCOMPARE(
            library.FT_ListDevices(nullptr, nullptr, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION),
            FT_INVALID_PARAMETER);
        QCOMPARE(
            library.FT_ListDevices(nullptr, nullptr, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER),
            FT_INVALID_PARAMETER);
        QCOMPARE(library.FT_ListDevices(nullptr, nullptr, FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION),
                 FT_INVALID_PARAMETER);
        QCOMPARE(library.FT_OpenEx(nullptr, FT_OPEN_BY_SERIAL_NUMBER, &handle),
                 FT_INVALID_PARAMETER);
        QCOMPARE(library.FT_OpenEx(nullptr, FT_OPEN_BY_LOCATION, nullptr), FT_INVALID_PARAMETER);
    }
};

QTEST_GUILESS_MAIN(BackendLibFtdi)
#include "test_backend_libftdi.moc"
