// The libftdi1 backend and the meter link on top of it, through Debian's real libftdi1, with the
// stand-in libusb in place of the real one and the simulated module on its bus.

#include "FindUsbStandin.h"
#include "LibFtdiBench.h"
#include "UsbModuleLocation.h"
#include "sim/CallTrace.h"
#include "sim/SimClock.h"

#include <libusb-1.0/libusb.h>

#include <QFile>
#include <QtTest>

#include <vector>

using Bytes = std::vector<uint8_t>;
Q_DECLARE_METATYPE(StatusColour)

namespace {

const QString NoDevicesText =
    QStringLiteral("No FTDI devices found. Please connect the meter and re-try");
const QString NoReadingText =
    QStringLiteral("No reading received - please check the ADC power is turned on.");
const QString OpenFailedText =
    QStringLiteral("The open for the meter did not complete successfully.");

// Where the permission hint says the module is: "bus 003, device 007".
QString Location(UsbStandinControl& usb) {
    return QStringLiteral("bus %1, device %2")
        .arg(UsbModuleLocation::Bus, 3, 10, QLatin1Char('0'))
        .arg(usb.DeviceAddress(), 3, 10, QLatin1Char('0'));
}

} // namespace

class TestLibFtdiOverUsb : public QObject {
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

    void connects() {
        LibFtdiBench b(*usb_);
        b.link.OpenDevice();
        QCOMPARE(b.view.colour, StatusColour::Green);
        QCOMPARE(b.view.status, QStringLiteral("OK"));
        QVERIFY(b.state.DeviceOpen);
        QVERIFY(b.prompts.shown.isEmpty());
        // What reached the chip through libftdi1's control requests and bulk writes.
        const CallTrace& trace = b.Meter().Trace();
        const std::vector<SimCall> opens = trace.CallsOf(SimFunction::OpenEx);
        QCOMPARE(opens.size(), size_t(1));
        QCOMPARE(opens[0].description, std::string("DLP2232M A"));
        const std::vector<SimCall> latency = trace.CallsOf(SimFunction::SetLatencyTimer);
        QCOMPARE(latency.size(), size_t(1));
        QCOMPARE(latency[0].latencyMs, uint8_t(16));
        const std::vector<SimCall> modes = trace.CallsOf(SimFunction::SetBitMode);
        QCOMPARE(modes.size(), size_t(2));
        QCOMPARE(modes[0].mode, uint8_t(0));
        QCOMPARE(modes[1].mode, uint8_t(2));
        QCOMPARE(trace.WrittenBytes(), (Bytes{0xAA, 0x80, 0x08, 0x0B, 0x86, 0x0F, 0x00, 0x85}));
    }

    void readsTheAdcCount_data() {
        QTest::addColumn<double>("levelDbm");
        QTest::addColumn<QList<int>>("queued");
        QTest::addColumn<int>("count");
        QTest::newRow("count 1716 queued at the source") << -20.0 << QList<int>{1716} << 1716;
        // Range 2's detector: 200 counts at -80 dBm, 40 counts per dB.
        QTest::newRow("-42.1 dBm in range 2") << -42.1 << QList<int>{} << 1716;
        QTest::newRow("full scale") << -20.0 << QList<int>{4095} << 4095;
    }
    void readsTheAdcCount() {
        QFETCH(double, levelDbm);
        QFETCH(QList<int>, queued);
        QFETCH(int, count);
        LibFtdiBench b(*usb_);
        b.link.OpenDevice();
        QCOMPARE(b.view.status, QStringLiteral("OK"));
        b.Meter().Rf().SetLevelDbm(levelDbm);
        b.Meter().Rf().QueueCounts(std::vector<int>(queued.begin(), queued.end()));
        const ReadingOutcome outcome = b.link.TakeReading();
        QCOMPARE(outcome.status, ReadingStatus::Ok);
        QCOMPARE(int(outcome.count), count);
        QCOMPARE(b.view.colour, StatusColour::Green);
        QCOMPARE(b.view.status, QStringLiteral("OK"));
        QVERIFY(!b.state.StopRequested);
        QCOMPARE(b.Meter().Adc().Conversions(), 1);
        // The cycle ends with chip select high.
        QCOMPARE(b.link.ChannelState().PortLowValue, uint8_t(8));
    }

    void unplugMidRun() {
        LibFtdiBench b(*usb_);
        b.link.OpenDevice();
        b.Meter().Rf().QueueCounts({1716});
        QCOMPARE(int(b.link.TakeReading().count), 1716);

        b.Meter().Devices().SetModuleAttached(false);
        QCOMPARE(b.link.TakeReading().status, ReadingStatus::Failed);
        QCOMPARE(b.view.colour, StatusColour::Red);
        QVERIFY(b.state.StopRequested);
        QVERIFY(!b.prompts.shown.isEmpty());
        QVERIFY2(
            b.prompts.shown.first().text.startsWith(QStringLiteral("FT-Write - General IO Error")),
            qPrintable(b.prompts.shown.first().text));

        // Re-connecting while the module is away frees the dead session without a report and
        // finds no device.
        b.prompts.shown.clear();
        b.state.StopRequested = false;
        b.link.OpenDevice();
        QVERIFY2(b.prompts.shown.isEmpty(), qPrintable(b.prompts.texts().join(u'|')));
        QVERIFY(!b.state.DeviceOpen);
        // Pressed again, Re-connect has nothing left to close.
        b.link.OpenDevice();
        QCOMPARE(b.view.colour, StatusColour::Yellow);
        QCOMPARE(b.view.status, NoDevicesText);

        b.Meter().Devices().SetModuleAttached(true);
        b.link.OpenDevice();
        QCOMPARE(b.view.status, QStringLiteral("OK"));
        b.Meter().Rf().QueueCounts({2000});
        QCOMPARE(int(b.link.TakeReading().count), 2000);
        QCOMPARE(usb_->TransfersDroppedAtClose(), size_t(0));
    }

    // A module that would not give back its pending reads at the close is still let go, so that
    // the same Re-connect claims it again: the failed close is no failure to report.
    void reconnectAfterReadsWereNotGivenBack() {
        // The latency timer never runs out, so a read not cancelled stays pending.
        class StillClock : public SimClock {
        public:
            SimTime Now() override { return {}; }
        } still;
        usb_->Meter().Link().SetClock(&still);
        LibFtdiBench b(*usb_);
        b.link.OpenDevice();
        QCOMPARE(b.view.status, QStringLiteral("OK"));
        // Re-connecting closes first, and closing begins by cancelling the pending reads.
        const std::size_t cancel = usb_->UsbCalls().size() + 1;
        usb_->FailUsbCall(cancel, LIBUSB_ERROR_IO);
        b.link.OpenDevice();
        QCOMPARE(usb_->UsbCalls().at(cancel - 1), std::string("libusb_cancel_transfer"));
        QCOMPARE(b.view.colour, StatusColour::Green);
        QCOMPARE(b.view.status, QStringLiteral("OK"));
        QVERIFY2(b.prompts.shown.isEmpty(), qPrintable(b.prompts.texts().join(u'|')));
        QVERIFY(b.state.DeviceOpen);
        b.Meter().Rf().QueueCounts({2222});
        QCOMPARE(int(b.link.TakeReading().count), 2222);
    }

    void refusedAccessNamesTheUdevRule() {
        // A real device where the module claims to sit would name the interfaces instead.
        const QString sysfsPath = QStringLiteral("/sys/bus/usb/devices/%1-%2/product")
                                      .arg(UsbModuleLocation::Bus)
                                      .arg(UsbModuleLocation::PortPath[0]);
        if (QFile::exists(sysfsPath)) {
            QSKIP("A real USB device sits where the simulated module claims to be");
        }
        LibFtdiBench b(*usb_);
        usb_->SetAccessDenied(true);
        b.link.OpenDevice();
        QCOMPARE(b.view.colour, StatusColour::Yellow);
        QCOMPARE(b.view.status, MeterLink::AccessDeniedText);
        QVERIFY(!b.state.DeviceOpen);
        QVERIFY(b.state.StopRequested);
        QCOMPARE(int(b.prompts.shown.size()), 1);
        QVERIFY(b.AnyPromptContains(Location(*usb_)));
        QVERIFY(b.AnyPromptContains(QStringLiteral("60-wattline.rules")));
        QVERIFY(b.AnyPromptContains(QStringLiteral("udevadm control --reload-rules")));

        // With the rule installed, re-connecting opens the meter.
        usb_->SetAccessDenied(false);
        b.state.StopRequested = false;
        b.link.OpenDevice();
        QCOMPARE(b.view.colour, StatusColour::Green);
        QVERIFY(b.state.DeviceOpen);
    }

    void busyInterface_data() {
        QTest::addColumn<int>("held");
        QTest::addColumn<StatusColour>("colour");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("open");
        QTest::newRow("interface A, the meter's, held elsewhere")
            << 0 << StatusColour::Red << OpenFailedText << false;
        QTest::newRow("interface B held elsewhere")
            << 1 << StatusColour::Green << QStringLiteral("OK") << true;
    }
    void busyInterface() {
        QFETCH(int, held);
        QFETCH(StatusColour, colour);
        QFETCH(QString, status);
        QFETCH(bool, open);
        LibFtdiBench b(*usb_);
        QVERIFY(usb_->SetInterfaceBusy(held, true));
        b.link.OpenDevice();
        QCOMPARE(b.view.colour, colour);
        QCOMPARE(b.view.status, status);
        QCOMPARE(b.state.DeviceOpen, open);
        QCOMPARE(b.AnyPromptContains(QStringLiteral("another program or driver holds it")), !open);

        // Once the other program lets go, re-connecting opens the meter.
        QVERIFY(usb_->SetInterfaceBusy(held, false));
        b.state.StopRequested = false;
        b.link.OpenDevice();
        QCOMPARE(b.view.status, QStringLiteral("OK"));
        QVERIFY(b.state.DeviceOpen);
    }

    void noReadingWithoutAWorkingAdc_data() {
        QTest::addColumn<bool>("powered");
        QTest::addColumn<int>("busyPinReads");
        QTest::addColumn<int>("conversions");
        QTest::newRow("ADC switched off") << false << 0 << 0;
        QTest::newRow("ADC never done converting") << true << 1000000 << 1;
    }
    void noReadingWithoutAWorkingAdc() {
        QFETCH(bool, powered);
        QFETCH(int, busyPinReads);
        QFETCH(int, conversions);
        LibFtdiBench b(*usb_);
        b.link.OpenDevice();
        QCOMPARE(b.view.status, QStringLiteral("OK"));
        b.Meter().Adc().SetPowered(powered);
        b.Meter().Adc().SetBusyPinReads(busyPinReads);
        b.Meter().Rf().QueueCounts({1716});
        const ReadingOutcome outcome = b.link.TakeReading();
        QCOMPARE(outcome.status, ReadingStatus::Empty);
        QCOMPARE(int(outcome.count), 0);
        QCOMPARE(b.view.colour, StatusColour::Yellow);
        QCOMPARE(b.view.status, NoReadingText);
        QVERIFY(b.state.StopRequested);
        QVERIFY(b.prompts.shown.isEmpty());
        QCOMPARE(b.Meter().Adc().Conversions(), conversions);
    }
};

QTEST_GUILESS_MAIN(TestLibFtdiOverUsb)
#include "test_libftdi_over_usb.moc"
