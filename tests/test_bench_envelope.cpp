#include "measure/CaptureCsv.h"
#include "measure/EnvelopeWatch.h"
#include "measure/LevelText.h"
#include "sim/EnvelopeModel.h"
#include "support/BenchOnWindow.h"
#include "support/SteppingSimClock.h"
#include "support/TestFiles.h"
#include "ui/BenchCapture.h"
#include "ui/BenchEnvelope.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cmath>

using namespace std::chrono_literals;
using Shape = EnvelopeSetup::Shape;
Q_DECLARE_METATYPE(EnvelopeSetup)

namespace {

// The simulated meter in fast mode at -20 dBm playing `setup`, the bench open.
struct EnvelopeOnBench {
    explicit EnvelopeOnBench(const EnvelopeSetup& setup)
        : b([this, setup](SimulatedD2xx& sim) {
              sim.Adc().SetConversionTime(SerialAdc::TypicalConversionTime);
              sim.Link().SetClock(&simClock);
              QVERIFY(sim.Rf().SetEnvelope(setup));
          }) {
        b.w.form.Measuring().Options().SetSpeed(MeasuringSpeed::Fast);
    }

    void ShowPage(const QString& title) {
        auto* pages = b.Find<QTabWidget>("tabBenchPages");
        for (int i = 0; i < pages->count(); ++i) {
            if (pages->tabText(i) == title) {
                pages->setCurrentIndex(i);
            }
        }
        QCOMPARE(pages->tabText(pages->currentIndex()), title);
    }

    const Envelope& Figures() { return b.bench->Envelope().Figures(); }

    SteppingSimClock simClock;
    BenchOnWindow b;
};

} // namespace

// The bench's envelope and burst capture pages on the simulated meter.
class TestBenchEnvelope : public QObject {
    Q_OBJECT
private slots:
    // The figures shown are the window's, in dBm and W; the CCDF drawn falls from the top of
    // the probability axis towards its bottom as the level rises.
    void envelopePageShowsTheWindow_data() {
        QTest::addColumn<EnvelopeSetup>("setup");
        QTest::addColumn<QString>("crest");
        QTest::newRow("two tones") << Shaped(Shape::TwoTone) << QStringLiteral("3.0");
        QTest::newRow("keyed half the time") << Shaped(Shape::Keyed) << QStringLiteral("3.0");
        QTest::newRow("steady") << Shaped(Shape::Steady) << QStringLiteral("0.00 dB");
    }
    void envelopePageShowsTheWindow() {
        QFETCH(EnvelopeSetup, setup);
        QFETCH(QString, crest);
        EnvelopeOnBench e(setup);
        e.ShowPage(QStringLiteral("Envelope"));
        // The longest window keeps every reading of the run, however slow the machine.
        e.b.Find<QComboBox>("cboEnvelopeWindow")->setCurrentIndex(4);
        e.b.Run(100);
        const Envelope& figures = e.Figures();
        QVERIFY(figures.Readings() > 1000);
        QTRY_COMPARE(e.b.Text("lblEnvelopeReadings"), QString::number(figures.Readings()));
        QCOMPARE(e.b.Text("lblEnvelopePeak"),
                 ReadoutText(*figures.PeakDbm(), ReadoutUnit::Dbm, std::nullopt, true));
        QCOMPARE(e.b.Text("lblEnvelopePep"),
                 ReadoutText(*figures.PeakDbm(), ReadoutUnit::Watts, std::nullopt, true));
        QCOMPARE(e.b.Text("lblEnvelopeAverage"),
                 ReadoutText(*figures.AverageDbm(), ReadoutUnit::Dbm, std::nullopt, true));
        QVERIFY2(e.b.Text("lblEnvelopeCrest").startsWith(crest),
                 qPrintable(e.b.Text("lblEnvelopeCrest")));
        QVERIFY(!e.b.Label("lblEnvelopeSpeed")->isVisible());
        const std::vector<CcdfPoint>& curve = e.b.bench->findChild<BenchEnvelope*>()->Curve();
        QVERIFY(curve.size() >= 4);
        QCOMPARE(curve.front().probability, 1.0);
        for (std::size_t i = 1; i < curve.size(); ++i) {
            QVERIFY(curve[i].probability < curve[i - 1].probability);
            QVERIFY(curve[i].aboveAverageDb >= curve[i - 1].aboveAverageDb);
        }
    }

    // No readings in the window: no values and no curve, never the window's before; at normal
    // speed the page says fast mode is what the figures need.
    void emptyWindowShowsNothing() {
        EnvelopeOnBench e(Shaped(Shape::TwoTone));
        e.b.w.form.Measuring().Options().SetSpeed(MeasuringSpeed::Normal);
        e.ShowPage(QStringLiteral("Envelope"));
        QTRY_VERIFY(e.b.Label("lblEnvelopeSpeed")->isVisible());
        for (const char* name : {"lblEnvelopePeak", "lblEnvelopePep", "lblEnvelopeAverage",
                                 "lblEnvelopeCrest", "lblEnvelopeSpan"}) {
            QCOMPARE(e.b.Text(name), NoValueText);
        }
        QCOMPARE(e.b.Text("lblEnvelopeReadings"), QStringLiteral("0"));
        e.b.Run(20);
        QTRY_VERIFY(e.b.Text("lblEnvelopePeak") != NoValueText);
        // Another window starts afresh.
        e.b.Find<QComboBox>("cboEnvelopeMode")->setCurrentIndex(1);
        QCOMPARE(e.b.Text("lblEnvelopePeak"), NoValueText);
        QCOMPARE(e.b.Text("lblEnvelopeReadings"), QStringLiteral("0"));
        QVERIFY(e.b.bench->findChild<BenchEnvelope*>()->Curve().empty());
        e.b.Find<QComboBox>("cboEnvelopeMode")->setCurrentIndex(0);
        e.b.Run(20);
        QTRY_VERIFY(e.b.Text("lblEnvelopePeak") != NoValueText);
        e.b.Click("cmdEnvelopeReset");
        QCOMPARE(e.b.Text("lblEnvelopeAverage"), NoValueText);
    }

    // The range's offset is in every level, as in the readout and the log.
    void offsetIsApplied() {
        EnvelopeOnBench e(Shaped(Shape::Steady));
        e.b.Find<QDoubleSpinBox>("spnOffsetRange2")->setValue(10.0);
        e.b.Run(5);
        const double level = e.b.w.sim.Rf().LevelDbm();
        QVERIFY(std::abs(*e.Figures().PeakDbm() - (level + 10.0)) <= 0.05);
        QVERIFY(std::abs(*e.Figures().AverageDbm() - (level + 10.0)) <= 0.05);
    }

    // Armed from the page, a keyed carrier's rising edge completes the record: drawn against
    // the time from the trigger, the pre-trigger share before 0, saved whole as CSV. Re-arm
    // clears it; Stop leaves the capture idle.
    void captureIsArmedDrawnAndSaved() {
        EnvelopeOnBench e(Shaped(Shape::Keyed));
        e.ShowPage(QStringLiteral("Burst capture"));
        e.b.Find<QDoubleSpinBox>("spnCaptureLevel")->setValue(-30.0);
        e.b.Find<QDoubleSpinBox>("spnCaptureHysteresis")->setValue(1.0);
        e.b.Find<QDoubleSpinBox>("spnCapturePretrigger")->setValue(20.0);
        e.b.Find<QSpinBox>("spnCaptureReadings")->setValue(100);
        auto* save = e.b.Find<QPushButton>("cmdCaptureSave");
        QVERIFY(!save->isEnabled());
        e.b.Click("cmdCaptureArm");
        QVERIFY(e.b.Text("lblCaptureState").startsWith(QStringLiteral("Armed")));
        QCOMPARE(e.b.Find<QPushButton>("cmdCaptureArm")->text(), QStringLiteral("Re-arm"));
        e.b.Run(50);
        QTRY_VERIFY(e.b.Text("lblCaptureState").startsWith(QStringLiteral("Complete: 100")));
        auto* page = e.b.bench->findChild<BenchCapture*>();
        const QList<QPointF> drawn = page->Drawn();
        QCOMPARE(drawn.size(), 100);
        QCOMPARE(drawn[20].x(), 0.0);
        QVERIFY(drawn[20].y() >= -30.0);
        QVERIFY(drawn[19].x() < 0.0 && drawn[19].y() < -31.0);

        QVERIFY(save->isEnabled());
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("burst.csv"));
        e.b.w.prompts.files.push_back(path);
        e.b.Click("cmdCaptureSave");
        const QByteArray saved = FileBytes(path);
        QCOMPARE(saved, CaptureCsv(e.b.bench->Envelope().Burst().Points()));
        QVERIFY(saved.startsWith("offset_us,level_dbm\n"));
        QCOMPARE(saved.count('\n'), 101);
        // A file that cannot be written says so.
        e.b.w.prompts.files.push_back(folder.filePath(QStringLiteral("no/such/burst.csv")));
        e.b.Click("cmdCaptureSave");
        QVERIFY(e.b.w.prompts.texts().last().startsWith(QStringLiteral("The capture could not")));

        e.b.Click("cmdCaptureArm");
        QVERIFY(e.b.Text("lblCaptureState").startsWith(QStringLiteral("Armed")));
        QVERIFY(page->Drawn().isEmpty());
        QVERIFY(!save->isEnabled());
        e.b.Click("cmdCaptureStop");
        QVERIFY(e.b.Text("lblCaptureState").startsWith(QStringLiteral("Idle")));
        e.b.Run(20);
        QCOMPARE(e.b.bench->Envelope().Burst().GetState(), Capture::State::Idle);
    }

    // The pages share the level chart's place: the window keeps its size.
    void pagesKeepTheWindowsSize() {
        BenchOnWindow plain;
        const QSize size = plain.bench->size();
        auto* pages = plain.Find<QTabWidget>("tabBenchPages");
        QCOMPARE(pages->count(), 3);
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            QApplication::processEvents();
            QCOMPARE(plain.bench->size(), size);
        }
        QVERIFY(plain.bench->frameGeometry().height() <= 700);
    }
};

QTEST_MAIN(TestBenchEnvelope)
#include "test_bench_envelope.moc"
