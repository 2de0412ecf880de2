#include "measure/SecondMeter.h"
#include "meter/MeterSet.h"
#include "support/BenchOnWindow.h"
#include "ui/BenchChart.h"
#include "ui/BenchLine.h"

#include <QDateTime>
#include <QDoubleSpinBox>
#include <QtTest>

#include <algorithm>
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
        second = std::make_unique<SecondMeter>(set, set.At(1), b.w.store, set.At(1).module.Name());
        second->Load(b.w.prompts);
        set.At(1).link.OpenDevice();
        b.w.form.Measuring().SetCompanions({second.get()});
        line = new BenchLine(b.w.form.Measuring().Feed(), b.w.form.Presentation(),
                             set.At(0).module.Name(), second->Feed(), second->Presentation(),
                             second->Id());
        b.bench->AddPanel(line);
        b.bench->ShowOtherMeters(set.At(0).module.Name(),
                                 {{second->Feed(), second->Presentation(), second->Id()}});
        QObject::connect(&second->Feed(), &ReadingFeed::readingTaken,
                         [this](const Reading& reading) { reflected << reading; });
    }
    ~TwoOnBench() { b.w.form.Measuring().SetCompanions({}); }
    QString Text(const char* name) { return b.Text(name); }

    BenchOnWindow b;
    MeterSet set{b.w.sim, b.w.prompts, b.w.clock};
    std::unique_ptr<SecondMeter> second;
    BenchLine* line = nullptr;
    QList<Reading> reflected;
};

// The chart as drawn now, in dBm.
BenchChart& DrawnChart(BenchOnWindow& b) {
    BenchChart& chart = b.bench->Chart();
    chart.Refresh(ReadoutUnit::Dbm, std::nullopt);
    return chart;
}

// Whether every point's level is within `toleranceDb` of `levelDbm`.
bool AllNear(const QList<QPointF>& points, double levelDbm, double toleranceDb) {
    return std::all_of(points.begin(), points.end(), [=](const QPointF& point) {
        return std::fabs(point.y() - levelDbm) <= toleranceDb;
    });
}

// The widest step in time between two neighbouring points.
double WidestStep(const QList<QPointF>& points) {
    double widest = 0.0;
    for (qsizetype i = 1; i < points.size(); ++i) {
        widest = std::max(widest, points[i].x() - points[i - 1].x());
    }
    return widest;
}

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

    // Fast mode measures the window's meter alone: the second meter's last level is not shown
    // as if it were current, and there is no line until both are measured again.
    void fastModeLeavesTheSecondMeterOut() {
        TwoOnBench t(-20.0, -30.0);
        t.b.Run(3);
        t.line->Draw();
        QCOMPARE(t.Text("lblLineReflectedMeter"), QStringLiteral("-30.00 dBm"));
        t.b.w.form.Measuring().Options().SetSpeed(MeasuringSpeed::Fast);
        const qsizetype before = t.reflected.size();
        t.b.Run(3);
        t.line->Draw();
        QCOMPARE(t.reflected.size(), before);
        QCOMPARE(t.Text("lblLineForwardMeter"), QStringLiteral("-20.00 dBm"));
        QCOMPARE(t.Text("lblLineReflectedMeter"), NoValueText);
        QCOMPARE(t.Text("lblLineSwr"), NoValueText);
        t.b.w.form.Measuring().Options().SetSpeed(MeasuringSpeed::Normal);
        t.b.Run(2);
        t.line->Draw();
        QCOMPARE(t.Text("lblLineReflectedMeter"), QStringLiteral("-30.00 dBm"));
    }

    // Each meter's levels on a trace of their own, the legend naming both meters.
    void chartTraces_data() {
        QTest::addColumn<double>("forwardDbm");
        QTest::addColumn<double>("reflectedDbm");
        QTest::newRow("second below") << -20.0 << -35.0;
        QTest::newRow("second above") << -40.0 << -10.0;
    }
    void chartTraces() {
        QFETCH(double, forwardDbm);
        QFETCH(double, reflectedDbm);
        TwoOnBench t(forwardDbm, reflectedDbm);
        t.b.Run(8);
        const BenchChart& chart = DrawnChart(t.b);
        QVERIFY(!chart.Points().isEmpty());
        QVERIFY(!chart.OtherPoints(0).isEmpty());
        QVERIFY(AllNear(chart.Points(), forwardDbm, 1.0));
        QVERIFY(AllNear(chart.OtherPoints(0), reflectedDbm, 1.0));
        const QLabel* legend = t.b.Label("lblChartLegend");
        QVERIFY(legend->isVisible());
        QVERIFY(legend->text().contains(QStringLiteral("DL000001")));
        QVERIFY(legend->text().contains(QStringLiteral("DL000002")));
        // The exported picture says which colour is which meter's.
        QVERIFY2(chart.Caption().endsWith(QStringLiteral("DL000001 blue, DL000002 orange")),
                 qPrintable(chart.Caption()));
    }

    // A second of failed second readings in three: its trace breaks there and takes up at the
    // level measured after, while the first trace runs on unbroken.
    void chartGapWhereSecondFails() {
        TwoOnBench t(-20.0, -30.0);
        ReadingFeed& first = t.b.w.form.Measuring().Feed();
        const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
        constexpr int Passes = 300;
        constexpr qint64 StepMs = 10;
        for (int pass = 0; pass < Passes; ++pass) {
            Reading reading;
            reading.status = ReadingStatus::Ok;
            reading.range = 2;
            reading.timeUs = (startMs + pass * StepMs) * 1000;
            reading.levelDbm = -20.0f;
            first.Publish(reading);
            const bool failing = pass >= 100 && pass < 200;
            reading.status = failing ? ReadingStatus::Failed : ReadingStatus::Ok;
            reading.levelDbm = failing ? std::optional<float>() : (pass < 100 ? -30.0f : -25.0f);
            t.second->Feed().Publish(reading);
        }
        const BenchChart& chart = DrawnChart(t.b);
        const QList<QPointF>& second = chart.OtherPoints(0);
        QVERIFY(WidestStep(chart.Points()) < 0.5);
        QVERIFY(WidestStep(second) > 0.8);
        // Nothing drawn for the failed second (1.99 s to 1 s before the newest reading).
        QVERIFY(std::none_of(second.begin(), second.end(), [](const QPointF& point) {
            return point.x() > -1.9 && point.x() < -1.1;
        }));
        // Before the gap the level before the failure, after it only the level measured after.
        QCOMPARE(second.first().y(), -30.0);
        QVERIFY(std::all_of(second.begin(), second.end(), [](const QPointF& point) {
            return point.x() < -1.1 || point.y() == -25.0;
        }));
        QCOMPARE(second.last().y(), -25.0);
    }

    // With one module the chart has one trace and no legend.
    void chartOneMeter() {
        BenchOnWindow b;
        b.Run(5);
        const BenchChart& chart = DrawnChart(b);
        QVERIFY(!chart.Points().isEmpty());
        QVERIFY(chart.OtherPoints(0).isEmpty());
        QVERIFY(b.Label("lblChartLegend")->isHidden());
        QVERIFY(!chart.Caption().contains(QStringLiteral("DL000001")));
    }
};

QTEST_MAIN(TestBenchLine)
#include "test_bench_line.moc"
