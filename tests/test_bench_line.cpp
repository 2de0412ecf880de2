#include "measure/SecondMeter.h"
#include "meter/MeterSet.h"
#include "support/BenchOnWindow.h"
#include "ui/BenchLine.h"

#include <QDoubleSpinBox>
#include <QtTest>

#include <memory>

namespace {

// The window's meter on the first of two simulated modules, the second measured beside it, and
// the bench's line between them, as a window run on two modules builds them.
struct TwoOnBench {
    explicit TwoOnBench(double forwardDbm, double reflectedDbm)
        : b([=](SimulatedD2xx& sim) {
              sim.SetModules(2);
              sim.Rf(0).SetLevelDbm(forwardDbm);
              sim.Rf(1).SetLevelDbm(reflectedDbm);
          }) {
        set.Discover();
        second = std::make_unique<SecondMeter>(set, set.At(1), b.w.store);
        second->Load(b.w.prompts);
        set.At(1).link.OpenDevice();
        b.w.form.Measuring().SetCompanion(second.get());
        line = new BenchLine(b.w.form.Measuring().Feed(), b.w.form.Presentation(),
                             set.At(0).module.Name(), second->Feed(), second->Presentation(),
                             second->Id());
        b.bench->AddPanel(line);
        QObject::connect(&second->Feed(), &ReadingFeed::readingTaken,
                         [this](const Reading& reading) { reflected << reading; });
    }
    ~TwoOnBench() { b.w.form.Measuring().SetCompanion(nullptr); }
    QString Text(const char* name) { return b.Text(name); }

    BenchOnWindow b;
    MeterSet set{b.w.sim, b.w.prompts, b.w.clock};
    std::unique_ptr<SecondMeter> second;
    BenchLine* line = nullptr;
    QList<Reading> reflected;
};

} // namespace

// The bench's line between two meters on a coupler: each pass measures both, and the line's
// figures come from the readings of one pass, each meter by its own calibration and offsets.
class TestBenchLine : public QObject {
    Q_OBJECT
private slots:
    // |Γ| = 0.2: the reflected port 13.98 dB below the forward one, both 20 dB couplers.
    void knownReflection() {
        TwoOnBench t(-20.0, -20.0 - 13.9794);
        t.b.Find<QDoubleSpinBox>("spnLineForwardCoupling")->setValue(20.0);
        t.b.Find<QDoubleSpinBox>("spnLineReflectedCoupling")->setValue(20.0);
        t.b.Run(5);
        t.line->Draw();
        // One reading of the second meter in each pass, named by it.
        QCOMPARE(t.reflected.size(), 5);
        QCOMPARE(t.reflected.first().meter, QStringLiteral("DL000002"));
        QCOMPARE(t.Text("lblLineSwr"), QStringLiteral("1.50"));
        QCOMPARE(t.Text("lblLineForward"), QStringLiteral("0.00 dBm"));
        const double loss = t.Text("lblLineReturnLoss").section(u' ', 0, 0).toDouble();
        QVERIFY2(std::fabs(loss - 13.98) <= 0.05, qPrintable(t.Text("lblLineReturnLoss")));
        QVERIFY(t.Text("lblLineGamma").startsWith(QStringLiteral("0.20")));
        QVERIFY(t.Text("lblLineNet").endsWith(QStringLiteral("\u00b5W")));
    }

    // Reflected power reading above the forward power: no finite SWR, the return loss as
    // measured; the second meter's offset is its own.
    void totalReflectionAndOwnOffsets() {
        TwoOnBench t(-20.0, -20.0);
        t.second->Presentation().SetOffsetDb(t.set.At(1).state.SelectedRange, 3.0);
        t.b.Run(3);
        t.line->Draw();
        QCOMPARE(t.Text("lblLineSwr"), QStringLiteral("\u221e"));
        QCOMPARE(t.Text("lblLineReflectedMeter"), QStringLiteral("-17.00 dBm"));
        QCOMPARE(t.Text("lblLineForwardMeter"), QStringLiteral("-20.00 dBm"));
        QCOMPARE(t.Text("lblLineReturnLoss"), QStringLiteral("-3.00 dB"));
        // The window's offset is untouched.
        QCOMPARE(t.b.w.form.Presentation().OffsetDb(t.b.w.state.SelectedRange), 0.0);
    }

    // The second module gone: its readings end, the window's loop and level go on, and the
    // line shows no figure rather than an old one.
    void secondMeterFailing() {
        TwoOnBench t(-20.0, -30.0);
        t.b.Run(6, [&t](int pass) {
            if (pass == 2) {
                t.b.w.sim.Devices().SetModuleAttached(1, false);
            }
        });
        t.line->Draw();
        QCOMPARE(t.b.w.pump.passes, 6);
        QVERIFY(t.reflected.size() >= 3 && t.reflected.size() < 6);
        QVERIFY(!t.reflected.last().Measured());
        QCOMPARE(t.Text("lblLineSwr"), NoValueText);
        QCOMPARE(t.Text("lblLineReflectedMeter"), NoValueText);
        QCOMPARE(t.Text("lblLineForwardMeter"), QStringLiteral("-20.00 dBm"));
    }
};

QTEST_MAIN(TestBenchLine)
#include "test_bench_line.moc"
