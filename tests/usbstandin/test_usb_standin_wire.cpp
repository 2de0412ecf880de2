// The stand-in libusb as an FT2232 shows itself on the wire: what the backend tests rely on.

#include "FindUsbStandin.h"
#include "sim/CallTrace.h"
#include "sim/LinkModel.h"
#include "sim/SimClock.h"
#include "sim/SimulatedDriver.h"

#include <libusb-1.0/libusb.h>

#include <QtTest>

#include <array>
#include <chrono>
#include <cstring>
#include <vector>

using Bytes = std::vector<uint8_t>;
Q_DECLARE_METATYPE(Bytes)

namespace {

constexpr uint8_t VendorOut = 0x40; // a vendor request, host to device
constexpr uint8_t VendorIn = 0xC0;  // a vendor request, device to host
constexpr uint16_t PortA = 1;
constexpr unsigned int TimeoutMs = 1000;

class ManualSimClock : public SimClock {
public:
    SimTime Now() override { return now; }
    SimTime now{};
};

// The module as the one device on the bus, opened, with interface A claimed.
class OpenModule {
public:
    OpenModule() {
        libusb_init(&context_);
        libusb_device** list = nullptr;
        if (libusb_get_device_list(context_, &list) == 1) {
            device_ = libusb_ref_device(list[0]);
        }
        libusb_free_device_list(list, 1);
        if (device_ != nullptr && libusb_open(device_, &handle_) == LIBUSB_SUCCESS) {
            claimed_ = libusb_claim_interface(handle_, 0) == LIBUSB_SUCCESS;
        }
    }
    ~OpenModule() {
        if (handle_ != nullptr) {
            libusb_close(handle_);
        }
        libusb_unref_device(device_);
        libusb_exit(context_);
    }
    OpenModule(const OpenModule&) = delete;
    OpenModule& operator=(const OpenModule&) = delete;

    bool Claimed() const { return claimed_; }
    libusb_context* Context() const { return context_; }
    libusb_device* Device() const { return device_; }
    libusb_device_handle* Handle() const { return handle_; }

    int Vendor(uint8_t request, uint16_t value) {
        return libusb_control_transfer(handle_, VendorOut, request, value, PortA, nullptr, 0,
                                       TimeoutMs);
    }
    int Write(Bytes bytes) {
        int written = 0;
        const int code = libusb_bulk_transfer(handle_, 0x02, bytes.data(),
                                              static_cast<int>(bytes.size()), &written, TimeoutMs);
        return code == LIBUSB_SUCCESS ? written : code;
    }
    Bytes Read() {
        std::array<unsigned char, 4096> buffer{};
        int got = 0;
        const int code = libusb_bulk_transfer(handle_, 0x81, buffer.data(),
                                              static_cast<int>(buffer.size()), &got, TimeoutMs);
        return code == LIBUSB_SUCCESS ? Bytes(buffer.begin(), buffer.begin() + got) : Bytes{};
    }

private:
    libusb_context* context_ = nullptr;
    libusb_device* device_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
    bool claimed_ = false;
};

// A bulk IN transfer on interface A, given back through event handling.
class PendingRead {
public:
    explicit PendingRead(libusb_device_handle* handle) : transfer_(libusb_alloc_transfer(0)) {
        libusb_fill_bulk_transfer(transfer_, handle, 0x81, buffer_.data(),
                                  static_cast<int>(buffer_.size()), &PendingRead::Done, this, 0);
    }
    ~PendingRead() { libusb_free_transfer(transfer_); }
    PendingRead(const PendingRead&) = delete;
    PendingRead& operator=(const PendingRead&) = delete;

    int Submit() { return libusb_submit_transfer(transfer_); }
    // One pass of event handling that does not wait.
    void Pump(libusb_context* context) {
        timeval now{0, 0};
        libusb_handle_events_timeout_completed(context, &now, &done_);
    }
    bool Done() const { return done_ != 0; }
    libusb_transfer_status Status() const { return transfer_->status; }
    Bytes Received() const {
        return Bytes(buffer_.begin(), buffer_.begin() + transfer_->actual_length);
    }

private:
    static void LIBUSB_CALL Done(libusb_transfer* transfer) {
        static_cast<PendingRead*>(transfer->user_data)->done_ = 1;
    }

    libusb_transfer* transfer_;
    std::array<unsigned char, 4096> buffer_{};
    int done_ = 0;
};

} // namespace

class TestUsbStandinWire : public QObject {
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
    // No simulated clock of a test outlives it.
    void cleanup() { usb_->Reset(); }

    void describesItselfAsAnFt2232() {
        OpenModule module;
        QVERIFY(module.Claimed());
        libusb_device_descriptor device{};
        QCOMPARE(libusb_get_device_descriptor(module.Device(), &device), 0);
        QCOMPARE(device.idVendor, uint16_t(0x0403));
        QCOMPARE(device.idProduct, uint16_t(0x6010));
        QCOMPARE(device.bcdDevice, uint16_t(0x0500));
        libusb_config_descriptor* config = nullptr;
        QCOMPARE(libusb_get_config_descriptor(module.Device(), 0, &config), 0);
        std::vector<std::array<int, 3>> endpoints;
        for (int i = 0; i < config->bNumInterfaces; ++i) {
            const libusb_interface_descriptor& setting = config->interface[i].altsetting[0];
            for (int e = 0; e < setting.bNumEndpoints; ++e) {
                endpoints.push_back(
                    {i, setting.endpoint[e].bEndpointAddress, setting.endpoint[e].wMaxPacketSize});
            }
        }
        libusb_free_config_descriptor(config);
        const std::vector<std::array<int, 3>> expected{
            {0, 0x81, 64}, {0, 0x02, 64}, {1, 0x83, 64}, {1, 0x04, 64}};
        QCOMPARE(endpoints, expected);
        std::array<unsigned char, 64> product{};
        QCOMPARE(libusb_get_string_descriptor_ascii(module.Handle(), device.iProduct,
                                                    product.data(), int(product.size())),
                 8);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(product.data())), QByteArray("DLP2232M"));
    }

    void vendorRequestsReachTheInterface() {
        OpenModule module;
        QVERIFY(module.Claimed());
        QCOMPARE(module.Vendor(0x09, 5), 0);
        unsigned char latency = 0;
        QCOMPARE(libusb_control_transfer(module.Handle(), VendorIn, 0x0A, 0, PortA, &latency, 1,
                                         TimeoutMs),
                 1);
        QCOMPARE(latency, uint8_t(5));
        // Mask in the low byte, mode in the high byte.
        QCOMPARE(module.Vendor(0x0B, 0x02A5), 0);
        const std::vector<SimCall> modes = usb_->Meter().Trace().CallsOf(SimFunction::SetBitMode);
        QCOMPARE(modes.size(), size_t(1));
        QCOMPARE(modes[0].mask, uint8_t(0xA5));
        QCOMPARE(modes[0].mode, uint8_t(2));
        // Requests that change nothing the engine uses are taken all the same.
        QCOMPARE(module.Vendor(0x03, 0x4138), 0);
    }

    // The engine's answer comes back in packets of at most 64 bytes, each led by the two
    // modem-status bytes; a full packet leaves the transfer open until the latency timer sends a
    // status-only one.
    void answersComeInPackets_data() {
        QTest::addColumn<int>("answerBytes");
        QTest::addColumn<QList<int>>("packetSizes");
        QTest::newRow("one byte") << 1 << QList<int>{3};
        QTest::newRow("a full packet") << 62 << QList<int>{64, 2};
        QTest::newRow("a packet and a part") << 100 << QList<int>{64, 40};
    }
    void answersComeInPackets() {
        QFETCH(int, answerBytes);
        QFETCH(QList<int>, packetSizes);
        OpenModule module;
        QVERIFY(module.Claimed());
        QCOMPARE(module.Vendor(0x0B, 0x0200), 0);
        // Clock in `answerBytes` bytes; with the ADC deselected its pulled-up line reads ones.
        const auto length = static_cast<uint16_t>(answerBytes - 1);
        QCOMPARE(module.Write({0x24, uint8_t(length & 0xFF), uint8_t(length >> 8)}), 3);
        const Bytes received = module.Read();
        Bytes expected;
        for (const int size : packetSizes) {
            expected.insert(expected.end(), {0x01, 0x60});
            expected.insert(expected.end(), static_cast<std::size_t>(size - 2), 0xFF);
        }
        QCOMPARE(received, expected);
    }

    void statusPacketsFollowTheLatencyTimer_data() {
        QTest::addColumn<int>("setLatencyMs");
        QTest::addColumn<int>("latencyMs");
        QTest::newRow("the chip's default") << 0 << int(LinkModel::DefaultLatencyTimerMs);
        QTest::newRow("set to 5 ms") << 5 << 5;
    }
    void statusPacketsFollowTheLatencyTimer() {
        QFETCH(int, setLatencyMs);
        QFETCH(int, latencyMs);
        ManualSimClock clock;
        usb_->Meter().Link().SetClock(&clock);
        OpenModule module;
        QVERIFY(module.Claimed());
        if (setLatencyMs > 0) {
            QCOMPARE(module.Vendor(0x09, uint16_t(setLatencyMs)), 0);
        }
        PendingRead read(module.Handle());
        QCOMPARE(read.Submit(), 0);
        read.Pump(module.Context());
        clock.now += std::chrono::milliseconds(latencyMs - 1);
        read.Pump(module.Context());
        QVERIFY(!read.Done());
        clock.now += std::chrono::milliseconds(1);
        read.Pump(module.Context());
        QVERIFY(read.Done());
        QCOMPARE(read.Status(), LIBUSB_TRANSFER_COMPLETED);
        QCOMPARE(read.Received(), (Bytes{0x01, 0x60}));
    }

    // A reset request's value: 0 resets the port, 1 purges what the host sent and the chip has
    // not taken yet, 2 purges what the chip holds for the host.
    void resetRequestPurges_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<Bytes>("received");
        QTest::newRow("port reset") << 0 << Bytes{0x01, 0x60};
        QTest::newRow("receive purge") << 1 << Bytes{0x01, 0x60, 0xFF};
        QTest::newRow("transmit purge") << 2 << Bytes{0x01, 0x60};
    }
    void resetRequestPurges() {
        QFETCH(int, value);
        QFETCH(Bytes, received);
        ManualSimClock clock;
        usb_->Meter().Link().SetClock(&clock);
        OpenModule module;
        QVERIFY(module.Claimed());
        QCOMPARE(module.Vendor(0x0B, 0x0200), 0);
        // Reading the low data byte, all inputs pulled high, answers one byte.
        QCOMPARE(module.Write({0x81}), 1);
        QCOMPARE(module.Vendor(0x00, uint16_t(value)), 0);
        PendingRead read(module.Handle());
        QCOMPARE(read.Submit(), 0);
        clock.now += std::chrono::milliseconds(LinkModel::DefaultLatencyTimerMs);
        read.Pump(module.Context());
        QVERIFY(read.Done());
        QCOMPARE(read.Received(), received);
    }

    void unpluggingEndsEverything() {
        OpenModule module;
        QVERIFY(module.Claimed());
        const uint8_t address = libusb_get_device_address(module.Device());
        PendingRead read(module.Handle());
        QCOMPARE(read.Submit(), 0);

        usb_->Meter().Devices().SetModuleAttached(false);
        read.Pump(module.Context());
        QVERIFY(read.Done());
        QCOMPARE(read.Status(), LIBUSB_TRANSFER_NO_DEVICE);
        QCOMPARE(module.Write({0xAA}), int(LIBUSB_ERROR_NO_DEVICE));
        QCOMPARE(module.Vendor(0x09, 16), int(LIBUSB_ERROR_NO_DEVICE));
        libusb_device** list = nullptr;
        QCOMPARE(libusb_get_device_list(module.Context(), &list), ssize_t(0));
        libusb_free_device_list(list, 1);
        libusb_device_handle* again = nullptr;
        QCOMPARE(libusb_open(module.Device(), &again), int(LIBUSB_ERROR_NO_DEVICE));

        // Plugged back in, the module is a new device at a new address.
        usb_->Meter().Devices().SetModuleAttached(true);
        QCOMPARE(libusb_get_device_list(module.Context(), &list), ssize_t(1));
        QVERIFY(list[0] != module.Device());
        QVERIFY(libusb_get_device_address(list[0]) != address);
        libusb_free_device_list(list, 1);
        QCOMPARE(libusb_release_interface(module.Handle(), 0), int(LIBUSB_ERROR_NO_DEVICE));
    }

    void refusalsOnOpenAndClaim() {
        usb_->SetAccessDenied(true);
        {
            OpenModule module;
            QVERIFY(module.Device() != nullptr);
            QCOMPARE(module.Handle(), nullptr);
            libusb_device_handle* handle = nullptr;
            QCOMPARE(libusb_open(module.Device(), &handle), int(LIBUSB_ERROR_ACCESS));
        }
        usb_->SetAccessDenied(false);
        QVERIFY(usb_->SetInterfaceBusy(0, true));
        OpenModule module;
        QVERIFY(module.Handle() != nullptr);
        QCOMPARE(libusb_claim_interface(module.Handle(), 0), int(LIBUSB_ERROR_BUSY));
        QCOMPARE(libusb_claim_interface(module.Handle(), 1), 0);
    }
};

QTEST_GUILESS_MAIN(TestUsbStandinWire)
#include "test_usb_standin_wire.moc"
