// The meter set on FTDI's D2XX library, as the program loads it, with the stand-in in its place:
// two simulated modules listed and opened through the library's own calls.

#include "meter/backends/D2xxLibrary.h"
#include "support/MeterSetChecks.h"

#include <QLibrary>
#include <QtTest>

#include <memory>

namespace {

// The stand-in's own hooks for the modules on its simulated bus.
class StandInModules : public SimulatedModules {
public:
    bool Load() {
        library_.setFileName(QStringLiteral(WATTLINE_STANDIN));
        if (!library_.load()) {
            return false;
        }
        setModules_ =
            reinterpret_cast<SetModulesFn>(library_.resolve("WattlineStandin_SetModules"));
        setLevel_ =
            reinterpret_cast<SetLevelFn>(library_.resolve("WattlineStandin_SetModuleLevelDbm"));
        setAttached_ =
            reinterpret_cast<SetAttachedFn>(library_.resolve("WattlineStandin_SetModuleAttached"));
        return setModules_ != nullptr && setLevel_ != nullptr && setAttached_ != nullptr;
    }
    QString Why() const { return library_.errorString(); }

    void SetModules(std::size_t count, bool shareSerial) override {
        setModules_(count, shareSerial);
    }
    void SetLevelDbm(std::size_t module, double levelDbm) override { setLevel_(module, levelDbm); }
    void SetAttached(std::size_t module, bool attached) override { setAttached_(module, attached); }

private:
    using SetModulesFn = void (*)(std::size_t, bool);
    using SetLevelFn = void (*)(std::size_t, double);
    using SetAttachedFn = void (*)(std::size_t, bool);
    QLibrary library_;
    SetModulesFn setModules_ = nullptr;
    SetLevelFn setLevel_ = nullptr;
    SetAttachedFn setAttached_ = nullptr;
};

} // namespace

class MeterSetOnVendorLibrary : public QObject {
    Q_OBJECT

    std::unique_ptr<D2xxLibrary> library_;
    StandInModules modules_;

private slots:
    void initTestCase() {
        QString why;
        library_ = D2xxLibrary::Load(QStringLiteral(WATTLINE_STANDIN), why);
        QVERIFY2(library_ != nullptr, qPrintable(why));
        QVERIFY2(modules_.Load(), qPrintable(modules_.Why()));
    }
    // The next test finds the single module the stand-in starts with.
    void cleanup() { modules_.SetModules(1, false); }

    void twoModulesMeasureApart() { meter_set_checks::TwoModulesMeasureApart(*library_, modules_); }
    void sharedSerialFoundByLocation() {
        meter_set_checks::SharedSerialFoundByLocation(*library_, modules_);
    }
    void unpluggedModuleLeavesTheOther() {
        meter_set_checks::UnpluggedModuleLeavesTheOther(*library_, modules_);
    }
};

QTEST_GUILESS_MAIN(MeterSetOnVendorLibrary)
#include "test_meter_set_vendor.moc"
