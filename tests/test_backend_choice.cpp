/*
 * Checks which library ChooseBackend delivers for a requested backend and a vendor library path,
 * and what its note tells the user. The table-driven cases fill a BackendRequest with a path from
 * VendorPath, then identify the returned object by its dynamic type through KindOf. Further cases
 * use the chosen library through the D2xx interface, follow the object made by the simulated-meter
 * factory, and call D2xxLibrary::Load directly for its error text. Each case builds its own
 * request, so none depends on another having run.
 */
#include "meter/backends/BackendChoice.h"
#include "meter/backends/D2xxLibrary.h"
#include "meter/backends/LibFtdiD2xx.h"
#include "sim/SimulatedD2xx.h"

#include <QTemporaryDir>
#include <QtTest>

// Test table columns and QFETCH look cell types up as Qt meta-types, so the enum is declared as
// one before the tables use it.
Q_DECLARE_METATYPE(Backend)

namespace {

// The state of the vendor library file a row points at: it loads, it does not exist, or it exists
// but does not export FT_SetBitMode.
enum class Vendor { StandIn, Missing, LacksSetBitMode };

// For Missing, the result is the library's standard file name inside an empty temporary directory.
// That path names no file even on a machine where the real vendor library is installed.
QString VendorPath(Vendor vendor, const QTemporaryDir& empty) {
    switch (vendor) {
    case Vendor::StandIn:
        return QStringLiteral(WATTLINE_STANDIN);
    case Vendor::LacksSetBitMode:
        return QStringLiteral(WATTLINE_STANDIN_INCOMPLETE);
    case Vendor::Missing:
        break;
    }
    return empty.filePath(D2xxLibrary::StandardName());
}

// A dynamic_cast of a null pointer gives null, so a missing library passes all three tests and
// ends as "none". "other" matches no row and so fails the comparison if an unexpected class is
// returned.
const char* KindOf(const D2xx* library) {
    if (dynamic_cast<const D2xxLibrary*>(library) != nullptr) {
        return "vendor";
    }
    if (dynamic_cast<const LibFtdiD2xx*>(library) != nullptr) {
        return "libftdi";
    }
    if (dynamic_cast<const SimulatedD2xx*>(library) != nullptr) {
        return "sim";
    }
    return library == nullptr ? "none" : "other";
}

} // namespace

// The macro specialises a Qt template and has to stand at global scope, hence after the unnamed
// namespace closes.
Q_DECLARE_METATYPE(Vendor)

class BackendChoiceTest : public QObject {
    Q_OBJECT

private slots:
    void parsesNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("known");
        QTest::addColumn<Backend>("backend");
        QTest::newRow("auto") << "auto" << true << Backend::Automatic;
        QTest::newRow("d2xx") << "d2xx" << true << Backend::VendorLibrary;
        QTest::newRow("libftdi") << "libftdi" << true << Backend::LibFtdi;
        QTest::newRow("sim") << "sim" << true << Backend::Simulated;
        // Names are matched with their case: "d2xx" is known, "D2XX" is not. In the rows with
        // known false the backend column is only a filler that parsesNames does not compare.
        QTest::newRow("other case") << "D2XX" << false << Backend::Automatic;
        QTest::newRow("unknown") << "usb" << false << Backend::Automatic;
        QTest::newRow("empty") << "" << false << Backend::Automatic;
    }
    void parsesNames() {
        QFETCH(QString, name);
        QFETCH(bool, known);
        QFETCH(Backend, backend);
        const std::optional<Backend> parsed = ParseBackend(name);
        // The presence check comes first because reading an empty optional is undefined. Known
        // names must also survive the way back: "sim" parses to Backend::Simulated, and
        // BackendName gives "sim" again.
        QCOMPARE(parsed.has_value(), known);
        if (known) {
            QCOMPARE(*parsed, backend);
            QCOMPARE(BackendName(backend), name);
        }
    }

    void chooses_data() {
        QTest::addColumn<Backend>("requested");
        QTest::addColumn<Vendor>("vendor");
        QTest::addColumn<Backend>("chosen");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("noteSays");

        // These are fragments the note must contain, not whole notes, so the wording around them
        // can change without breaking a row.
        const QStringList usingVendor{QStringLiteral("Using the vendor library")};
        const QStringList fellBack{QStringLiteral("not loaded"), QStringLiteral("libftdi1")};
        const QStringList lacks{QStringLiteral("not loaded"), QStringLiteral("FT_SetBitMode")};
        QTest::newRow("automatic, vendor library there")
            << Backend::Automatic << Vendor::StandIn << Backend::VendorLibrary << "vendor"
            << usingVendor;
        QTest::newRow("automatic, vendor library missing")
            << Backend::Automatic << Vendor::Missing << Backend::LibFtdi << "libftdi"
            << fellBack + QStringList{QStringLiteral("No such file")};
        // The joined list holds "not loaded" twice. That does no harm, as chooses looks for each
        // fragment separately.
        QTest::newRow("automatic, vendor library lacks a function")
            << Backend::Automatic << Vendor::LacksSetBitMode << Backend::LibFtdi << "libftdi"
            << fellBack + lacks;
        QTest::newRow("vendor library") << Backend::VendorLibrary << Vendor::StandIn
                                        << Backend::VendorLibrary << "vendor" << usingVendor;
        // An explicit request does not fall back as Automatic does: the backend stays
        // VendorLibrary, the library is null and the note carries the reason.
        QTest::newRow("vendor library missing")
            << Backend::VendorLibrary << Vendor::Missing << Backend::VendorLibrary << "none"
            << QStringList{QStringLiteral("not loaded"), QStringLiteral("No such file")};
        QTest::newRow("vendor library lacks a function")
            << Backend::VendorLibrary << Vendor::LacksSetBitMode << Backend::VendorLibrary << "none"
            << lacks;
        QTest::newRow("libftdi though the vendor library is there")
            << Backend::LibFtdi << Vendor::StandIn << Backend::LibFtdi << "libftdi"
            << QStringList{QStringLiteral("Using libftdi1")};
        QTest::newRow("simulated meter")
            << Backend::Simulated << Vendor::StandIn << Backend::Simulated << "sim"
            << QStringList{QStringLiteral("Using the simulated meter")};
    }
    void chooses() {
        QFETCH(Backend, requested);
        QFETCH(Vendor, vendor);
        QFETCH(Backend, chosen);
        QFETCH(QString, kind);
        QFETCH(QStringList, noteSays);

        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        BackendRequest request;
        request.backend = requested;
        request.vendorLibrary = VendorPath(vendor, empty);
        // The factory is supplied for every row, so the rows also show that its mere presence does
        // not turn another request into a simulated one.
        request.makeSimulated = [] { return std::make_unique<SimulatedD2xx>(); };
        const BackendChoice choice = ChooseBackend(request);

        QCOMPARE(choice.backend, chosen);
        QCOMPARE(QString::fromLatin1(KindOf(choice.library.get())), kind);
        for (const QString& part : noteSays) {
            QVERIFY2(choice.note.contains(part), qPrintable(choice.note));
        }
    }

    // Help > About names the library the meter is reached through.
    void chosenLibraryDescribesItself_data() {
        QTest::addColumn<Backend>("requested");
        QTest::addColumn<QString>("description");
        QTest::newRow("vendor library")
            << Backend::VendorLibrary
            << QStringLiteral("FTDI's D2XX vendor library %1").arg(WATTLINE_STANDIN);
        // The expected text is asked from libftdi at run time, so the row holds for whichever
        // version is installed.
        QTest::newRow("libftdi") << Backend::LibFtdi << LibFtdiD2xx::LibraryVersion();
        QTest::newRow("simulated meter")
            << Backend::Simulated << QStringLiteral("the built-in simulated meter");
    }
    void chosenLibraryDescribesItself() {
        QFETCH(Backend, requested);
        QFETCH(QString, description);
        BackendRequest request;
        request.backend = requested;
        request.vendorLibrary = QStringLiteral(WATTLINE_STANDIN);
        request.makeSimulated = [] { return std::make_unique<SimulatedD2xx>(); };
        const BackendChoice choice = ChooseBackend(request);
        QVERIFY(choice.library != nullptr);
        QCOMPARE(choice.library->Describe(), description);
    }

    // Leaves request.backend at its default and makes a real call through the loaded library,
    // which shows that the functions were bound and not just that the file opened. The library at
    // WATTLINE_STANDIN has to report two devices.
    void vendorLibraryChosenIsUsable() {
        BackendRequest request;
        request.vendorLibrary = QStringLiteral(WATTLINE_STANDIN);
        const BackendChoice choice = ChooseBackend(request);
        QVERIFY(choice.library != nullptr);
        DWORD count = 0;
        QCOMPARE(choice.library->FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
        QCOMPARE(count, DWORD{2});
    }

    void simulatedMeterComesFromTheFactory() {
        SimulatedD2xx* built = nullptr;
        BackendRequest request;
        request.backend = Backend::Simulated;
        request.makeSimulated = [&built] {
            auto meter = std::make_unique<SimulatedD2xx>();
            // Ownership leaves with the unique_ptr; this raw pointer only remembers the address.
            // Equality below proves that the caller gets the very object the factory made, which
            // lives as long as choice does.
            built = meter.get();
            return meter;
        };
        const BackendChoice choice = ChooseBackend(request);
        QVERIFY(built != nullptr);
        QCOMPARE(choice.library.get(), static_cast<D2xx*>(built));
    }

    // With no factory set, the request must end in a null library and a note that says something,
    // not in a call of an empty function object.
    void simulatedMeterNeedsAFactory() {
        BackendRequest request;
        request.backend = Backend::Simulated;
        const BackendChoice choice = ChooseBackend(request);
        QVERIFY(choice.library == nullptr);
        QVERIFY(!choice.note.isEmpty());
    }

    // The failing load comes first on purpose: it fills why, so the empty text after the second
    // load shows that success clears an old message.
    void loaderNamesTheMissingFunction() {
        QString why;
        QVERIFY(D2xxLibrary::Load(QStringLiteral(WATTLINE_STANDIN_INCOMPLETE), why) == nullptr);
        QVERIFY2(why.contains(QStringLiteral("lacks FT_SetBitMode")), qPrintable(why));
        QVERIFY(D2xxLibrary::Load(QStringLiteral(WATTLINE_STANDIN), why) != nullptr);
        QVERIFY(why.isEmpty());
    }
};

QTEST_GUILESS_MAIN(BackendChoiceTest)
#include "test_backend_choice.moc"
