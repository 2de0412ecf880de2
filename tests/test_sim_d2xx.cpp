#include "sim/SimulatedD2xx.h"

#include <QtTest>

#include <array>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(SimFunction)
Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(std::string)

namespace {

const Bytes SetupBytes{0x80, 0x08, 0x0B, 0x86, 0x0F, 0x00, 0x85};
const Bytes StartBytes{0x80, 0x00, 0x0B};
const Bytes PollBytes{0x81, 0x87};
const Bytes ResultBytes{0x24, 0x01, 0x00, 0x87};
const Bytes EndBytes{0x80, 0x08, 0x0B};
constexpr uint8_t ReadyBit = 0x04;
constexpr DWORD Untouched = 0xC0FFEE;

class ManualClock : public SimClock {
public:
    SimTime Now() override { return now; }
    SimTime now = std::chrono::seconds(5);
};

// Talks to the simulator the way the meter link does: one library call at a time, raw bytes.
class Session {
public:
    SimulatedD2xx sim;
    FT_HANDLE handle = nullptr;
    FT_STATUS status = FT_OK;

    FT_STATUS Open(const std::string& description = "DLP2232M A") {
        std::string text = description;
        return sim.FT_OpenEx(text.data(), FT_OPEN_BY_DESCRIPTION, &handle);
    }
    // Opened and switched to MPSSE mode, as the meter link sets it up.
    bool OpenMpsse() {
        return Open() == FT_OK && sim.FT_SetBitMode(handle, 0, 0) == FT_OK &&
               sim.FT_SetBitMode(handle, 0, 2) == FT_OK;
    }
    DWORD Write(Bytes bytes) {
        DWORD written = Untouched;
        status = sim.FT_Write(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written);
        return written;
    }
    DWORD Waiting() {
        DWORD waiting = Untouched;
        status = sim.FT_GetQueueStatus(handle, &waiting);
        return waiting;
    }
    Bytes Read(DWORD wanted) {
        Bytes buffer(1024, 0);
        DWORD got = 0;
        status = sim.FT_Read(handle, buffer.data(), wanted, &got);
        buffer.resize(got);
        return buffer;
    }
    DWORD Count() {
        DWORD count = Untouched;
        status = sim.FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
        return count;
    }
    std::string Description(DWORD index) {
        char buffer[FT_DESCRIPTION_SIZE] = {};
        status = sim.FT_ListDevices(reinterpret_cast<void*>(static_cast<uintptr_t>(index)), buffer,
                                    FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
        return status == FT_OK ? std::string(buffer) : std::string();
    }
    std::string Serial(DWORD index) {
        char buffer[FT_SERIAL_NUMBER_SIZE] = {};
        status = sim.FT_ListDevices(reinterpret_cast<void*>(static_cast<uintptr_t>(index)), buffer,
                                    FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER);
        return status == FT_OK ? std::string(buffer) : std::string();
    }
    DWORD Location(DWORD index) {
        DWORD location = Untouched;
        status = sim.FT_ListDevices(reinterpret_cast<void*>(static_cast<uintptr_t>(index)),
                                    &location, FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION);
        return location;
    }
    // Opens by serial number, or by location when there is none.
    FT_STATUS OpenModule(const std::string& serial, DWORD location) {
        std::string text = serial;
        return serial.empty() ? sim.FT_OpenEx(reinterpret_cast<void*>(uintptr_t{location}),
                                              FT_OPEN_BY_LOCATION, &handle)
                              : sim.FT_OpenEx(text.data(), FT_OPEN_BY_SERIAL_NUMBER, &handle);
    }
    // One conversion cycle on the open handle, in MPSSE mode; the count, or -1.
    int Convert() {
        if (sim.FT_SetBitMode(handle, 0, 0) != FT_OK || sim.FT_SetBitMode(handle, 0, 2) != FT_OK) {
            return -1;
        }
        Write(SetupBytes);
        Write(StartBytes);
        Write(PollBytes);
        Read(1);
        Write(ResultBytes);
        const Bytes result = Read(2);
        Write(EndBytes);
        if (status != FT_OK || result.size() != 2) {
            return -1;
        }
        return (result[0] & 0x7F) * 32 + result[1] / 8;
    }
};

} // namespace

class TestSimD2xx : public QObject {
    Q_OBJECT
private slots:
    void unknownOpcodeAnswersBadCommand_data() {
        QTest::addColumn<uint8_t>("opcode");
        QTest::newRow("sync byte") << uint8_t{0xAA};
        QTest::newRow("sync byte plus one") << uint8_t{0xAB};
        QTest::newRow("clocked write") << uint8_t{0x10};
        QTest::newRow("odd clocked read") << uint8_t{0x25};
        QTest::newRow("FT2232H only") << uint8_t{0x8A};
        QTest::newRow("zero") << uint8_t{0x00};
    }
    void unknownOpcodeAnswersBadCommand() {
        QFETCH(uint8_t, opcode);
        Session session;
        QVERIFY(session.OpenMpsse());
        QCOMPARE(session.Waiting(), DWORD{0});
        QCOMPARE(session.Write({opcode}), DWORD{1});
        QCOMPARE(session.Waiting(), DWORD{2});
        QCOMPARE(session.Read(2), (Bytes{0xFA, opcode}));
        QCOMPARE(session.Waiting(), DWORD{0});
    }

    void plainModeSwallowsBytes() {
        Session session;
        QCOMPARE(session.Open(), FT_OK);
        QCOMPARE(session.Write({0xAA, 0x81, 0x87}), DWORD{3});
        QCOMPARE(session.Waiting(), DWORD{0});
        QCOMPARE(session.sim.FT_SetBitMode(session.handle, 0, 2), FT_OK);
        session.Write({0xAA});
        QCOMPARE(session.Waiting(), DWORD{2});
        QCOMPARE(session.sim.FT_SetBitMode(session.handle, 0, 0), FT_OK);
        session.Read(2);
        session.Write({0xAA});
        QCOMPARE(session.Waiting(), DWORD{0});
    }

    void setupBytesAnswerNothing() {
        Session session;
        QVERIFY(session.OpenMpsse());
        QCOMPARE(session.Write(SetupBytes), DWORD{7});
        QCOMPARE(session.status, FT_OK);
        QCOMPARE(session.Waiting(), DWORD{0});
        const MpsseEngine* engine = session.sim.Driver().EngineOf(session.handle);
        QVERIFY(engine != nullptr);
        QCOMPARE(engine->LowValue(), uint8_t{0x08});
        QCOMPARE(engine->LowDirection(), uint8_t{0x0B});
        QCOMPARE(engine->ClockDivisor(), uint16_t{15});
        QVERIFY(!engine->Loopback());
        QCOMPARE(engine->PartialCommandBytes(), std::size_t{0});
        QVERIFY(!session.sim.Adc().Selected());
        QCOMPARE(session.sim.Trace().WrittenBytes(), SetupBytes);
    }

    void conversionCycle_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<uint8_t>("b1");
        QTest::addColumn<uint8_t>("b2");
        QTest::newRow("zero") << 0 << uint8_t{0x80} << uint8_t{0x00};
        QTest::newRow("one") << 1 << uint8_t{0x80} << uint8_t{0x08};
        QTest::newRow("mid scale") << 2048 << uint8_t{0xC0} << uint8_t{0x00};
        QTest::newRow("full scale") << 4095 << uint8_t{0xFF} << uint8_t{0xF8};
        QTest::newRow("mixed bits") << 0xABC << uint8_t{0xD5} << uint8_t{0xE0};
    }
    void conversionCycle() {
        QFETCH(int, count);
        QFETCH(uint8_t, b1);
        QFETCH(uint8_t, b2);
        Session session;
        session.sim.Rf().QueueCounts({count});
        QVERIFY(session.OpenMpsse());
        session.Write(SetupBytes);

        QCOMPARE(session.Write(StartBytes), DWORD{3});
        QVERIFY(session.sim.Adc().Selected());
        QCOMPARE(session.Waiting(), DWORD{0});

        session.Write(PollBytes);
        QCOMPARE(session.Waiting(), DWORD{1});
        const Bytes pins = session.Read(1);
        QCOMPARE(pins.size(), std::size_t{1});
        QCOMPARE(pins[0] & ReadyBit, int{ReadyBit});
        QCOMPARE(pins[0] & 0x0F, 0x04); // clock, data out and chip select driven low

        session.Write(ResultBytes);
        QCOMPARE(session.Waiting(), DWORD{2});
        QCOMPARE(session.Read(2), (Bytes{b1, b2}));

        session.Write(EndBytes);
        QVERIFY(!session.sim.Adc().Selected());
        QCOMPARE(session.Waiting(), DWORD{0});
        QCOMPARE(session.sim.Adc().Conversions(), 1);

        Bytes expected = SetupBytes;
        for (const Bytes& phase : {StartBytes, PollBytes, ResultBytes, EndBytes}) {
            expected.insert(expected.end(), phase.begin(), phase.end());
        }
        QCOMPARE(session.sim.Trace().WrittenBytes(), expected);
    }

    void appliedLevelSetsTheCount() {
        Session session;
        session.sim.Rf().SetLevelDbm(-30.0); // 200 + 40 * 50 = 2200
        QVERIFY(session.OpenMpsse());
        session.Write(SetupBytes);
        session.Write(StartBytes);
        session.Write(PollBytes);
        session.Read(1);
        session.Write(ResultBytes);
        QCOMPARE(session.Read(2), (Bytes{0xC4, 0xC0}));
        QCOMPARE(session.sim.Adc().LastCount(), uint16_t{2200});
    }

    void readyAfterBusyPolls_data() {
        QTest::addColumn<int>("busyReads");
        QTest::newRow("ready at once") << 0;
        QTest::newRow("ready at the second poll") << 1;
        QTest::newRow("ready at poll 100") << 99;
    }
    void readyAfterBusyPolls() {
        QFETCH(int, busyReads);
        Session session;
        session.sim.Adc().SetBusyPinReads(busyReads);
        QVERIFY(session.OpenMpsse());
        session.Write(SetupBytes);
        session.Write(StartBytes);
        for (int poll = 1; poll <= busyReads + 1; ++poll) {
            session.Write(PollBytes);
            const Bytes pins = session.Read(1);
            QCOMPARE(pins.size(), std::size_t{1});
            QCOMPARE((pins[0] & ReadyBit) != 0, poll == busyReads + 1);
        }
    }

    void adcWithoutPowerNeverReady() {
        Session session;
        session.sim.Adc().SetPowered(false);
        QVERIFY(session.OpenMpsse());
        session.Write(SetupBytes);
        session.Write(StartBytes);
        for (int poll = 0; poll < 3; ++poll) {
            session.Write(PollBytes);
            QCOMPARE(session.Read(1), (Bytes{0xF0})); // inputs 4 to 7 pulled up, data in low
        }
        session.Write(ResultBytes);
        QCOMPARE(session.Read(2), (Bytes{0x00, 0x00}));
        QCOMPARE(session.sim.Adc().Conversions(), 0);
    }

    void commandSplitAcrossWrites_data() {
        QTest::addColumn<Bytes>("command");
        QTest::addColumn<int>("split");
        QTest::addColumn<Bytes>("answer");
        QTest::newRow("result after opcode") << ResultBytes << 1 << Bytes{0xC0, 0x00};
        QTest::newRow("result inside length") << ResultBytes << 2 << Bytes{0xC0, 0x00};
        QTest::newRow("pins after opcode") << Bytes{0x80, 0x00, 0x0B, 0x81} << 1 << Bytes{0xF4};
        QTest::newRow("pins before direction") << Bytes{0x80, 0x00, 0x0B, 0x81} << 2 << Bytes{0xF4};
        QTest::newRow("read in the second write")
            << Bytes{0x80, 0x00, 0x0B, 0x81} << 3 << Bytes{0xF4};
    }
    void commandSplitAcrossWrites() {
        QFETCH(Bytes, command);
        QFETCH(int, split);
        QFETCH(Bytes, answer);
        Session session;
        session.sim.Rf().QueueCounts({2048});
        QVERIFY(session.OpenMpsse());
        session.Write(SetupBytes);
        session.Write(StartBytes);
        session.Write(Bytes(command.begin(), command.begin() + split));
        QCOMPARE(session.Waiting(), DWORD{0});
        session.Write(Bytes(command.begin() + split, command.end()));
        QCOMPARE(session.Waiting(), static_cast<DWORD>(answer.size()));
        QCOMPARE(session.Read(1024), answer);
    }

    void deviceList_data() {
        QTest::addColumn<std::vector<std::string>>("descriptions");
        QTest::addColumn<int>("meterIndex");
        QTest::newRow("none") << std::vector<std::string>{} << -1;
        QTest::newRow("other devices only")
            << std::vector<std::string>{"FT232R USB UART", "dlp2232m a", "DLP2232M A "} << -1;
        QTest::newRow("meter first") << std::vector<std::string>{"DLP2232M A", "DLP2232M B"} << 0;
        QTest::newRow("meter third")
            << std::vector<std::string>{"USB <-> Serial", "DLP2232M B", "DLP2232M A"} << 2;
        QTest::newRow("two meters")
            << std::vector<std::string>{"X", "DLP2232M A", "DLP2232M A"} << 1;
    }
    void deviceList() {
        QFETCH(std::vector<std::string>, descriptions);
        QFETCH(int, meterIndex);
        Session session;
        session.sim.Devices().SetDescriptions(descriptions);
        QCOMPARE(session.Count(), static_cast<DWORD>(descriptions.size()));
        QCOMPARE(session.status, FT_OK);
        for (std::size_t index = 0; index < descriptions.size(); ++index) {
            QCOMPARE(session.Description(static_cast<DWORD>(index)), descriptions[index]);
            QCOMPARE(session.status, FT_OK);
        }
        session.Description(static_cast<DWORD>(descriptions.size()));
        QCOMPARE(session.status, FT_DEVICE_NOT_FOUND);

        const FT_STATUS opened = session.Open();
        QCOMPARE(opened, meterIndex < 0 ? FT_DEVICE_NOT_FOUND : FT_OK);
        if (meterIndex >= 0) {
            QVERIFY(session.handle != nullptr);
            QVERIFY(session.sim.Devices().IsOpen(static_cast<std::size_t>(meterIndex)));
            QCOMPARE(session.Open(), FT_DEVICE_NOT_OPENED); // the same device twice
        }
    }

    // Each interface of several modules listed with its serial number and location id.
    void listsModulesBySerialAndLocation() {
        Session session;
        session.sim.SetModules(2);
        QCOMPARE(session.Count(), DWORD{4});
        const std::vector<std::string> serials{"DL000001A", "DL000001B", "DL000002A", "DL000002B"};
        const std::vector<DWORD> locations{0x21, 0x22, 0x31, 0x32};
        for (DWORD index = 0; index < 4; ++index) {
            QCOMPARE(session.Description(index),
                     std::string(index % 2 == 0 ? "DLP2232M A" : "DLP2232M B"));
            QCOMPARE(session.Serial(index), serials[index]);
            QCOMPARE(session.Location(index), locations[index]);
            QCOMPARE(session.status, FT_OK);
        }
        QCOMPARE(session.Location(4), Untouched);
        QCOMPARE(session.status, FT_DEVICE_NOT_FOUND);
        session.Serial(4);
        QCOMPARE(session.status, FT_DEVICE_NOT_FOUND);
        const std::vector<SimCall> listed = session.sim.Trace().CallsOf(SimFunction::ListDevices);
        QCOMPARE(listed.at(2).serial, std::string("DL000001A"));
        QCOMPARE(listed.at(3).location, DWORD{0x21});

        // A serial beyond the library's 16 bytes stays within them, NUL included.
        session.sim.Devices().SetDevices({{"DLP2232M A", true, true, std::string(40, 'S')}});
        char buffer[FT_SERIAL_NUMBER_SIZE + 8];
        std::memset(buffer, '#', sizeof buffer);
        QCOMPARE(session.sim.FT_ListDevices(nullptr, buffer,
                                            FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER),
                 FT_OK);
        QCOMPARE(std::string(buffer), std::string(FT_SERIAL_NUMBER_SIZE - 1, 'S'));
        QCOMPARE(buffer[FT_SERIAL_NUMBER_SIZE], '#');
    }

    // A module's meter interface opened by its serial number or location converts that module's
    // own level; the other module's converter is not touched.
    void opensAModuleBySerialOrLocation_data() {
        QTest::addColumn<std::string>("serial");
        QTest::addColumn<DWORD>("location");
        QTest::addColumn<FT_STATUS>("status");
        QTest::addColumn<int>("module");
        QTest::newRow("first by serial")
            << std::string("DL000001A") << DWORD{0} << FT_STATUS{FT_OK} << 0;
        QTest::newRow("second by serial")
            << std::string("DL000002A") << DWORD{0} << FT_STATUS{FT_OK} << 1;
        QTest::newRow("second by location")
            << std::string() << DWORD{0x31} << FT_STATUS{FT_OK} << 1;
        QTest::newRow("serial without its letter")
            << std::string("DL000002") << DWORD{0} << FT_STATUS{FT_DEVICE_NOT_FOUND} << -1;
        QTest::newRow("no such serial")
            << std::string("DL000003A") << DWORD{0} << FT_STATUS{FT_DEVICE_NOT_FOUND} << -1;
        QTest::newRow("no such location")
            << std::string() << DWORD{0x41} << FT_STATUS{FT_DEVICE_NOT_FOUND} << -1;
    }
    void opensAModuleBySerialOrLocation() {
        QFETCH(std::string, serial);
        QFETCH(DWORD, location);
        QFETCH(FT_STATUS, status);
        QFETCH(int, module);
        Session session;
        session.sim.SetModules(2);
        const std::array<double, 2> levels{-30.0, -10.0};
        session.sim.Rf(0).SetLevelDbm(levels[0]);
        session.sim.Rf(1).SetLevelDbm(levels[1]);
        QCOMPARE(session.OpenModule(serial, location), status);
        if (module < 0) {
            return;
        }
        const auto other = static_cast<std::size_t>(1 - module);
        QCOMPARE(session.Convert(), int(RfSource().CountForLevel(levels.at(module))));
        QCOMPARE(session.sim.Adc(static_cast<std::size_t>(module)).Conversions(), 1);
        QCOMPARE(session.sim.Adc(other).Conversions(), 0);
        const SimCall opened = session.sim.Trace().CallsOf(SimFunction::OpenEx).back();
        QCOMPARE(opened.description, std::string("DLP2232M A"));
        QCOMPARE(opened.serial, UsbDeviceList::ModuleSerial(module) + "A");
        QCOMPARE(opened.location, UsbDeviceList::ModuleLocation(module, 0));
        QCOMPARE(session.OpenModule(serial, location), FT_DEVICE_NOT_OPENED);
    }

    // Unplugging one module of two leaves the other listed, open and converting.
    void unplugsOneModuleOfTwo() {
        Session first;
        first.sim.SetModules(2);
        QCOMPARE(first.OpenModule("DL000001A", 0), FT_OK);
        FT_HANDLE other = nullptr;
        std::string serial = "DL000002A";
        QCOMPARE(first.sim.FT_OpenEx(serial.data(), FT_OPEN_BY_SERIAL_NUMBER, &other), FT_OK);

        first.sim.Devices().SetModuleAttached(1, false);
        QVERIFY(first.sim.Devices().ModuleAttached(0));
        QCOMPARE(first.Count(), DWORD{2});
        QCOMPARE(first.Serial(1), std::string("DL000001B"));
        DWORD waiting = 0;
        QCOMPARE(first.sim.FT_GetQueueStatus(other, &waiting), FT_IO_ERROR);
        first.sim.Rf(0).SetLevelDbm(-25.0);
        QCOMPARE(first.Convert(), int(RfSource().CountForLevel(-25.0)));

        first.sim.Devices().SetModuleAttached(1, true);
        QCOMPARE(first.Count(), DWORD{4});
        QCOMPARE(first.sim.FT_GetQueueStatus(other, &waiting), FT_IO_ERROR);
        QCOMPARE(first.sim.FT_Close(other), FT_DEVICE_NOT_FOUND);
        QCOMPARE(first.sim.FT_OpenEx(serial.data(), FT_OPEN_BY_SERIAL_NUMBER, &other), FT_OK);
    }

    void defaultListIsTheDualModule() {
        Session session;
        QCOMPARE(session.Count(), DWORD{2});
        QCOMPARE(session.Description(0), std::string("DLP2232M A"));
        QCOMPARE(session.Description(1), std::string("DLP2232M B"));
    }

    void longDescriptionStaysInTheBuffer() {
        Session session;
        const std::string longText(100, 'x');
        session.sim.Devices().SetDescriptions({longText});
        char buffer[FT_DESCRIPTION_SIZE + 16];
        std::memset(buffer, 0x55, sizeof buffer);
        QCOMPARE(
            session.sim.FT_ListDevices(nullptr, buffer, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION),
            FT_OK);
        QCOMPARE(std::string(buffer), std::string(FT_DESCRIPTION_SIZE - 1, 'x'));
        for (std::size_t beyond = FT_DESCRIPTION_SIZE; beyond < sizeof buffer; ++beyond) {
            QCOMPARE(buffer[beyond], char{0x55});
        }
    }

    void handles() {
        Session session;
        QCOMPARE(session.Open(), FT_OK);
        FT_HANDLE first = session.handle;
        QVERIFY(first != nullptr);
        QCOMPARE(session.Open("DLP2232M B"), FT_OK);
        QVERIFY(session.handle != first);
        QCOMPARE(session.sim.FT_Close(first), FT_OK);
        QCOMPARE(session.sim.FT_Close(first), FT_INVALID_HANDLE);
        DWORD waiting = Untouched;
        QCOMPARE(session.sim.FT_GetQueueStatus(first, &waiting), FT_INVALID_HANDLE);
        QCOMPARE(waiting, Untouched);
        QCOMPARE(session.sim.FT_GetQueueStatus(nullptr, &waiting), FT_INVALID_HANDLE);
        QCOMPARE(session.Open(), FT_OK);
        QVERIFY(session.handle != first);
    }

    void readTakesAtMostWhatIsAsked() {
        Session session;
        QVERIFY(session.OpenMpsse());
        session.Write({0xAA, 0xAB, 0xAC});
        QCOMPARE(session.Waiting(), DWORD{6});
        QCOMPARE(session.Read(4), (Bytes{0xFA, 0xAA, 0xFA, 0xAB}));
        QCOMPARE(session.Read(1024), (Bytes{0xFA, 0xAC}));
        QCOMPARE(session.Read(1024), Bytes{});
        QCOMPARE(session.status, FT_OK);
    }

    void unplugAndPlugBack() {
        Session session;
        session.sim.Devices().SetDescriptions({"FT232R USB UART", "DLP2232M A", "DLP2232M B"});
        QVERIFY(session.OpenMpsse());
        session.Write(SetupBytes);
        FT_HANDLE stale = session.handle;

        session.sim.Devices().SetModuleAttached(false);
        QCOMPARE(session.Count(), DWORD{1});
        QCOMPARE(session.Description(0), std::string("FT232R USB UART"));
        session.Description(1);
        QCOMPARE(session.status, FT_DEVICE_NOT_FOUND);
        QCOMPARE(session.Open(), FT_DEVICE_NOT_FOUND);
        session.handle = stale;
        QCOMPARE(session.Write({0xAA}), Untouched);
        QCOMPARE(session.status, FT_IO_ERROR);
        QCOMPARE(session.Waiting(), Untouched);
        QCOMPARE(session.status, FT_IO_ERROR);
        session.Read(1);
        QCOMPARE(session.status, FT_IO_ERROR);
        QCOMPARE(session.sim.FT_SetLatencyTimer(stale, 16), FT_IO_ERROR);
        QCOMPARE(session.sim.FT_SetBitMode(stale, 0, 2), FT_IO_ERROR);

        session.sim.Devices().SetModuleAttached(true);
        QCOMPARE(session.Count(), DWORD{3});
        QCOMPARE(session.Waiting(), Untouched); // a handle from before stays dead
        QCOMPARE(session.status, FT_IO_ERROR);
        QCOMPARE(session.Open(), FT_OK);
        QVERIFY(session.handle != stale);
        session.Write({0xAA});
        QCOMPARE(session.Waiting(), DWORD{0}); // power-cycled: out of MPSSE mode
        QCOMPARE(session.sim.FT_Close(stale), FT_DEVICE_NOT_FOUND);
        QCOMPARE(session.sim.FT_Close(stale), FT_INVALID_HANDLE);
        QVERIFY(session.sim.Devices().IsOpen(1));
    }

    void failNthCall_data() {
        QTest::addColumn<SimFunction>("function");
        QTest::addColumn<int>("call");
        QTest::addColumn<bool>("fromThen");
        QTest::addColumn<uint32_t>("status");
        QTest::newRow("second queue status")
            << SimFunction::GetQueueStatus << 2 << false << uint32_t{FT_IO_ERROR};
        QTest::newRow("first write, odd status")
            << SimFunction::Write << 1 << false << uint32_t{0xDEADBEEF};
        QTest::newRow("reads from the third")
            << SimFunction::Read << 3 << true << uint32_t{FT_OTHER_ERROR};
        QTest::newRow("status 19") << SimFunction::SetLatencyTimer << 1 << false << uint32_t{19};
    }
    void failNthCall() {
        QFETCH(SimFunction, function);
        QFETCH(int, call);
        QFETCH(bool, fromThen);
        QFETCH(uint32_t, status);
        Session session;
        QVERIFY(session.OpenMpsse());
        session.sim.Faults().FailCall(function, static_cast<uint64_t>(call), status, fromThen);
        for (int made = 1; made <= 5; ++made) {
            DWORD count = Untouched;
            uint8_t byte = 0xAA;
            FT_STATUS got = FT_OK;
            switch (function) {
            case SimFunction::GetQueueStatus:
                got = session.sim.FT_GetQueueStatus(session.handle, &count);
                break;
            case SimFunction::Write:
                got = session.sim.FT_Write(session.handle, &byte, 1, &count);
                break;
            case SimFunction::Read:
                got = session.sim.FT_Read(session.handle, &byte, 1, &count);
                break;
            default:
                got = session.sim.FT_SetLatencyTimer(session.handle, 16);
                break;
            }
            const bool failing = fromThen ? made >= call : made == call;
            QCOMPARE(got, failing ? status : FT_OK);
            if (failing) {
                QCOMPARE(count, Untouched);
            }
        }
        QCOMPARE(
            session.sim.Trace().CallsOf(function).at(static_cast<std::size_t>(call - 1)).status,
            status);
    }

    void failedWriteReachesNoEngine() {
        Session session;
        QVERIFY(session.OpenMpsse());
        session.sim.Faults().FailNextCall(SimFunction::Write, FT_IO_ERROR);
        QCOMPARE(session.Write({0xAA}), Untouched);
        QCOMPARE(session.status, FT_IO_ERROR);
        QCOMPARE(session.Waiting(), DWORD{0});
        QCOMPARE(session.Write({0xAA}), DWORD{1});
        QCOMPARE(session.Waiting(), DWORD{2});
        QCOMPARE(session.sim.Trace().WrittenBytes(), Bytes{0xAA});
    }

    void countLeftUnwritten_data() {
        QTest::addColumn<SimFunction>("function");
        QTest::newRow("read") << SimFunction::Read;
        QTest::newRow("write") << SimFunction::Write;
        QTest::newRow("queue status") << SimFunction::GetQueueStatus;
        QTest::newRow("device count") << SimFunction::ListDevices;
    }
    void countLeftUnwritten() {
        QFETCH(SimFunction, function);
        Session session;
        QVERIFY(session.OpenMpsse());
        session.Write({0xAA});
        session.sim.Faults().LeaveCountUnwritten(function,
                                                 session.sim.Faults().Calls(function) + 1);
        DWORD count = Untouched;
        Bytes buffer(4, 0);
        switch (function) {
        case SimFunction::Read:
            QCOMPARE(session.sim.FT_Read(session.handle, buffer.data(), 2, &count), FT_OK);
            QCOMPARE(buffer, (Bytes{0xFA, 0xAA, 0, 0})); // the bytes still arrive
            break;
        case SimFunction::Write:
            buffer = {0xAB};
            QCOMPARE(session.sim.FT_Write(session.handle, buffer.data(), 1, &count), FT_OK);
            QCOMPARE(session.Waiting(), DWORD{4}); // the byte still reached the engine
            break;
        case SimFunction::GetQueueStatus:
            QCOMPARE(session.sim.FT_GetQueueStatus(session.handle, &count), FT_OK);
            break;
        default:
            QCOMPARE(session.sim.FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
            break;
        }
        QCOMPARE(count, Untouched);
    }

    void shortWrite() {
        Session session;
        QVERIFY(session.OpenMpsse());
        session.sim.Faults().WriteShort(1, 4);
        QCOMPARE(session.Write(SetupBytes), DWORD{4});
        QCOMPARE(session.status, FT_OK);
        QCOMPARE(session.sim.Trace().WrittenBytes(),
                 Bytes(SetupBytes.begin(), SetupBytes.begin() + 4));
        const MpsseEngine* engine = session.sim.Driver().EngineOf(session.handle);
        QCOMPARE(engine->PartialCommandBytes(), std::size_t{1}); // 0x86 waits for its divisor
        QCOMPARE(session.Write({0x0F, 0x00, 0x85}), DWORD{3});
        QCOMPARE(engine->ClockDivisor(), uint16_t{15});
        QCOMPARE(session.Waiting(), DWORD{0});
    }

    void lateAnswer_data() {
        QTest::addColumn<int>("polls");
        QTest::newRow("one poll") << 1;
        QTest::newRow("five polls") << 5;
    }
    void lateAnswer() {
        QFETCH(int, polls);
        Session session;
        QVERIFY(session.OpenMpsse());
        session.sim.Faults().AnswerLate(1, static_cast<uint32_t>(polls));
        session.Write({0xAA});
        for (int poll = 0; poll < polls; ++poll) {
            QCOMPARE(session.Waiting(), DWORD{0});
            QCOMPARE(session.Read(2), Bytes{});
        }
        QCOMPARE(session.Waiting(), DWORD{2});
        QCOMPARE(session.Read(2), (Bytes{0xFA, 0xAA}));
    }

    void neverAnswer() {
        Session session;
        QVERIFY(session.OpenMpsse());
        session.sim.Faults().NeverAnswer(1);
        session.Write({0xAA});
        for (int poll = 0; poll < 50; ++poll) {
            QCOMPARE(session.Waiting(), DWORD{0});
        }
        session.Write({0xAA});
        QCOMPARE(session.Waiting(), DWORD{2});
    }

    void splitAnswer_data() {
        QTest::addColumn<Bytes>("command");
        QTest::addColumn<Bytes>("answer");
        QTest::newRow("echo") << Bytes{0xAA} << Bytes{0xFA, 0xAA};
        QTest::newRow("result") << ResultBytes << Bytes{0xC0, 0x00};
    }
    void splitAnswer() {
        QFETCH(Bytes, command);
        QFETCH(Bytes, answer);
        Session session;
        session.sim.Rf().QueueCounts({2048});
        QVERIFY(session.OpenMpsse());
        session.Write(SetupBytes);
        session.Write(StartBytes);
        session.sim.Faults().SplitAnswer(session.sim.Faults().Calls(SimFunction::Write) + 1, 2);
        session.Write(command);
        QCOMPARE(session.Waiting(), DWORD{1});
        QCOMPARE(session.Waiting(), DWORD{1});
        QCOMPARE(session.Read(2), Bytes{answer[0]});
        QCOMPARE(session.Waiting(), DWORD{1});
        QCOMPARE(session.Read(2), Bytes{answer[1]});
    }

    void strayBytes_data() {
        QTest::addColumn<SimFunction>("function");
        QTest::addColumn<int>("call");
        QTest::addColumn<Bytes>("expected");
        QTest::newRow("at open") << SimFunction::OpenEx << 1 << Bytes{0x11, 0x22, 0xFA, 0xAA, 0xF4};
        QTest::newRow("before the echo")
            << SimFunction::Write << 1 << Bytes{0x11, 0x22, 0xFA, 0xAA, 0xF4};
        QTest::newRow("after chip select low")
            << SimFunction::Write << 2 << Bytes{0xFA, 0xAA, 0x11, 0x22, 0xF4};
    }
    void strayBytes() {
        QFETCH(SimFunction, function);
        QFETCH(int, call);
        QFETCH(Bytes, expected);
        Session session;
        session.sim.Faults().LeaveStrayBytes(function, static_cast<uint64_t>(call), {0x11, 0x22});
        QVERIFY(session.OpenMpsse());
        session.Write({0xAA});
        session.Write(StartBytes);
        session.Write(PollBytes);
        QCOMPARE(session.Waiting(), static_cast<DWORD>(expected.size()));
        QCOMPARE(session.Read(1024), expected);
    }

    void rejectedSetupCommand() {
        Session session;
        session.sim.Faults().RejectOpcode(0x86);
        QVERIFY(session.OpenMpsse());
        session.Write(SetupBytes);
        // The divisor bytes that follow are taken as opcodes of their own.
        QCOMPARE(session.Waiting(), DWORD{6});
        QCOMPARE(session.Read(6), (Bytes{0xFA, 0x86, 0xFA, 0x0F, 0xFA, 0x00}));
    }

    void badArgumentsAreRefused() {
        Session session;
        QCOMPARE(session.sim.FT_ListDevices(nullptr, nullptr, FT_LIST_NUMBER_ONLY),
                 FT_INVALID_PARAMETER);
        QCOMPARE(
            session.sim.FT_ListDevices(nullptr, nullptr, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION),
            FT_INVALID_PARAMETER);
        QCOMPARE(session.sim.FT_OpenEx(nullptr, FT_OPEN_BY_DESCRIPTION, &session.handle),
                 FT_INVALID_PARAMETER);
        QVERIFY(session.OpenMpsse());
        QCOMPARE(session.sim.FT_Read(session.handle, nullptr, 1, nullptr), FT_INVALID_PARAMETER);
        QCOMPARE(session.sim.FT_SetLatencyTimer(session.handle, 1), FT_INVALID_PARAMETER);
        QCOMPARE(session.sim.FT_SetLatencyTimer(session.handle, 2), FT_OK);
        QCOMPARE(session.sim.Driver().LatencyTimerOf(session.handle), std::optional<uint8_t>(2));
    }

    // Times after the write: a bulk transaction (20 us) and 0.8 us a byte carry the command to the
    // chip, each command takes 1 us there, each clock period 166 ns at the default divisor; a
    // sent answer reaches the host one frame (1 ms) later.
    void fullSpeedLink_data() {
        QTest::addColumn<Bytes>("command");
        QTest::addColumn<int>("latencyMs");
        QTest::addColumn<int>("answerBytes");
        QTest::addColumn<qint64>("visibleAfterNs");
        QTest::newRow("poll with send immediate") << PollBytes << 16 << 1 << qint64{1'022'800};
        QTest::newRow("poll waits for the latency timer")
            << Bytes{0x81} << 16 << 1 << qint64{16'021'800};
        QTest::newRow("shorter latency timer") << Bytes{0x81} << 2 << 1 << qint64{2'021'800};
        QTest::newRow("echo waits for the latency timer")
            << Bytes{0xAA} << 16 << 2 << qint64{16'021'800};
        QTest::newRow("echo sent at once") << Bytes{0xAA, 0x87} << 16 << 2 << qint64{1'022'800};
        // 62 bytes clocked in: 496 periods after the command.
        QTest::newRow("a full packet goes at once")
            << Bytes{0x24, 0x3D, 0x00} << 16 << 62 << qint64{1'105'736};
    }
    void fullSpeedLink() {
        QFETCH(Bytes, command);
        QFETCH(int, latencyMs);
        QFETCH(int, answerBytes);
        QFETCH(qint64, visibleAfterNs);
        Session session;
        ManualClock clock;
        session.sim.Link().SetClock(&clock);
        session.sim.Link().SetSpeed(LinkModel::Speed::FullSpeed);
        QVERIFY(session.OpenMpsse());
        QCOMPARE(session.sim.FT_SetLatencyTimer(session.handle, static_cast<UCHAR>(latencyMs)),
                 FT_OK);
        QCOMPARE(session.sim.Driver().LatencyTimerOf(session.handle),
                 std::optional<uint8_t>(static_cast<uint8_t>(latencyMs)));
        const SimTime written = clock.now;
        session.Write(command);
        clock.now = written + std::chrono::nanoseconds(visibleAfterNs - 1);
        QCOMPARE(session.Waiting(), DWORD{0});
        QCOMPARE(session.Read(1024), Bytes{});
        clock.now = written + std::chrono::nanoseconds(visibleAfterNs);
        QCOMPARE(session.Waiting(), static_cast<DWORD>(answerBytes));
    }

    void laterSendImmediateSendsHeldAnswers() {
        Session session;
        ManualClock clock;
        session.sim.Link().SetClock(&clock);
        session.sim.Link().SetSpeed(LinkModel::Speed::FullSpeed);
        QVERIFY(session.OpenMpsse());
        const SimTime start = clock.now;
        session.Write({0x81});
        clock.now = start + std::chrono::milliseconds(5);
        session.Write({0x87});
        // The send immediate reaches the chip 20.8 us after its write and takes 1 us.
        const SimTime sent = start + std::chrono::nanoseconds(5'021'800);
        clock.now = sent + std::chrono::microseconds(999);
        QCOMPARE(session.Waiting(), DWORD{0});
        clock.now = sent + LinkModel::UsbFrame;
        QCOMPARE(session.Waiting(), DWORD{1});
    }
};

QTEST_GUILESS_MAIN(TestSimD2xx)
#include "test_sim_d2xx.moc"
