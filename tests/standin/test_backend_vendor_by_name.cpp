// Runs with the stand-in's folder at the front of LD_LIBRARY_PATH, so the vendor library is found
// by its bare name through the platform's own search, as the program finds the real one.

#include "meter/MeterLink.h"
#include "meter/backends/BackendChoice.h"
#include "meter/backends/D2xxLibrary.h"
#include "sim/RfSource.h"
#include "state/SharedState.h"
#include "support/FakeClock.h"
#include "support/FakeMainView.h"
#include "support/ScriptedPrompts.h"

#include <QByteArray>
#include <QLibrary>
#include <QtTest>

#include <array>
#include <utility>

namespace {

using SetLevelFn = void (*)(double);

// The stand-in's own hook for the level its simulated meter sees.
void SetStandInLevel(double dBm) {
    QLibrary standIn(D2xxLibrary::StandardName());
    QVERIFY2(standIn.load(), qPrintable(standIn.errorString()));
    auto setLevel = reinterpret_cast<SetLevelFn>(standIn.resolve("WattlineStandin_SetLevelDbm"));
    QVERIFY(setLevel != nullptr);
    setLevel(dBm);
}

// One open interface of the loaded library, driven byte by byte.
class Channel {
public:
    explicit Channel(D2xx& library) : library_(library) {}
    // A test that fails half-way leaves the shared stand-in closed for the next one.
    ~Channel() {
        if (handle_ != nullptr) {
            library_.FT_Close(handle_);
        }
    }

    FT_STATUS Open(const char* description) {
        QByteArray text(description);
        return library_.FT_OpenEx(text.data(), FT_OPEN_BY_DESCRIPTION, &handle_);
    }
    FT_STATUS Close() { return library_.FT_Close(std::exchange(handle_, nullptr)); }
    FT_HANDLE Handle() const { return handle_; }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    DWORD Write(QByteArray bytes) {
        DWORD written = 0;
        const FT_STATUS status =
            library_.FT_Write(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written);
        return status == FT_OK ? written : 0;
    }
    DWORD Waiting() {
        DWORD waiting = 0;
        return library_.FT_GetQueueStatus(handle_, &waiting) == FT_OK ? waiting : 0xFFFFFFFF;
    }
    QByteArray ReadWaiting() {
        std::array<char, 1024> buffer{};
        DWORD got = 0;
        const DWORD wanted = Waiting();
        if (wanted > buffer.size() ||
            library_.FT_Read(handle_, buffer.data(), wanted, &got) != FT_OK) {
            return QByteArray("read failed");
        }
        return QByteArray(buffer.data(), static_cast<qsizetype>(got));
    }

private:
    D2xx& library_;
    FT_HANDLE handle_ = nullptr;
};

} // namespace

class VendorByName : public QObject {
    Q_OBJECT

private slots:
    void loadsByTheStandardName() {
        QString why;
        const std::unique_ptr<D2xxLibrary> library = D2xxLibrary::Load(why);
        QVERIFY2(library != nullptr, qPrintable(why));
        QVERIFY(why.isEmpty());
    }

    void automaticChoiceTakesTheVendorLibrary() {
        const BackendChoice choice = ChooseBackend(BackendRequest{});
        QCOMPARE(choice.backend, Backend::VendorLibrary);
        QVERIFY(dynamic_cast<D2xxLibrary*>(choice.library.get()) != nullptr);
        QVERIFY2(choice.note.contains(D2xxLibrary::StandardName()), qPrintable(choice.note));
    }

    void listsTheModuleAsTheVendorLibraryDoes() {
        QString why;
        const std::unique_ptr<D2xxLibrary> library = D2xxLibrary::Load(why);
        QVERIFY2(library != nullptr, qPrintable(why));
        DWORD count = 0;
        QCOMPARE(library->FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
        QCOMPARE(count, DWORD{2});
        std::array<char, FT_DESCRIPTION_SIZE> description{};
        QCOMPARE(library->FT_ListDevices(reinterpret_cast<void*>(uintptr_t{1}), description.data(),
                                         FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION),
                 FT_OK);
        QCOMPARE(QByteArray(description.data()), QByteArray("DLP2232M B"));
    }

    void setsUpAndConverts_data() {
        QTest::addColumn<double>("level");
        QTest::newRow("-40 dBm") << -40.0;
        QTest::newRow("0 dBm") << 0.0;
        QTest::newRow("+10 dBm") << 10.0;
    }
    void setsUpAndConverts() {
        QFETCH(double, level);
        QString why;
        const std::unique_ptr<D2xxLibrary> library = D2xxLibrary::Load(why);
        QVERIFY2(library != nullptr, qPrintable(why));
        SetStandInLevel(level);

        Channel meter(*library);
        QCOMPARE(meter.Open("DLP2232M A"), FT_OK);
        QCOMPARE(meter.Waiting(), DWORD{0});
        QCOMPARE(library->FT_SetLatencyTimer(meter.Handle(), 16), FT_OK);
        QCOMPARE(library->FT_SetBitMode(meter.Handle(), 0, 0), FT_OK);
        QCOMPARE(library->FT_SetBitMode(meter.Handle(), 0, 2), FT_OK);

        // The engine answers an unknown opcode with 0xFA and the opcode.
        QCOMPARE(meter.Write(QByteArray("\xAA", 1)), DWORD{1});
        QCOMPARE(meter.ReadWaiting(), QByteArray("\xFA\xAA", 2));

        // Pins, clock divisor and loopback off produce no answer.
        QCOMPARE(meter.Write(QByteArray("\x80\x08\x0B\x86\x0F\x00\x85", 7)), DWORD{7});
        QCOMPARE(meter.Waiting(), DWORD{0});

        // One conversion: chip select low, poll the ready bit, clock in two bytes, deselect.
        QCOMPARE(meter.Write(QByteArray("\x80\x00\x0B", 3)), DWORD{3});
        QCOMPARE(meter.Write(QByteArray("\x81\x87", 2)), DWORD{2});
        const QByteArray pins = meter.ReadWaiting();
        QCOMPARE(pins.size(), 1);
        QVERIFY2(pins[0] & 0x04, pins.toHex().constData());
        QCOMPARE(meter.Write(QByteArray("\x24\x01\x00\x87", 4)), DWORD{4});
        const QByteArray result = meter.ReadWaiting();
        QCOMPARE(result.size(), 2);
        QCOMPARE(meter.Write(QByteArray("\x80\x08\x0B", 3)), DWORD{3});
        QCOMPARE(meter.Close(), FT_OK);

        const int count = (uint8_t(result[0]) & 0x7F) * 32 + uint8_t(result[1]) / 8;
        QCOMPARE(count, int(RfSource().CountForLevel(level)));
    }

    void meterLinkReadsThroughTheLoadedLibrary() {
        QString why;
        const std::unique_ptr<D2xxLibrary> library = D2xxLibrary::Load(why);
        QVERIFY2(library != nullptr, qPrintable(why));
        SetStandInLevel(-20.0);

        SharedState state;
        state.MeterDescription = QStringLiteral("DLP2232M A");
        FakeMainView view;
        ScriptedPrompts prompts;
        FakeClock clock;
        MeterLink link(state, *library, view, prompts, clock);
        link.OpenDevice();
        QCOMPARE(view.status, QStringLiteral("OK"));
        QVERIFY(state.DeviceOpen);
        const ReadingOutcome reading = link.TakeReading();
        QCOMPARE(view.status, QStringLiteral("OK"));
        QCOMPARE(int(reading.count), int(RfSource().CountForLevel(-20.0)));
        QCOMPARE(link.CloseDevice(), FT_OK);
        QVERIFY(prompts.shown.isEmpty());
    }
};

QTEST_GUILESS_MAIN(VendorByName)
#include "test_backend_vendor_by_name.moc"
