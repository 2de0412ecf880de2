/*
 * Drives the bench window through simulated runs and compares what it shows with values worked out
 * separately from the stored reading, the reading feed or fixed numbers. Most tests set an input
 * level on the simulated meter, run a number of passes and then wait with QTRY_COMPARE, because
 * labels may be redrawn later than the readings arrive. Settings reach the bench by two routes,
 * its own controls and the presentation object it shares with the main window, and the tests check
 * that each side follows the other. Tests of opening and restoring build a second main window on
 * the same state and store, which stands for the next start. The chart test skips the meter and
 * publishes readings with made-up times straight into the feed.
 */
#include "calibration/LossStack.h"
#include "measure/LevelConversion.h"
#include "measure/LevelText.h"
#include "measure/Power.h"
#include "measure/Statistics.h"
#include "state/SettingConversions.h"
#include "state/SettingKeys.h"
#include "support/BenchOnWindow.h"
#include "ui/BenchChart.h"

#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

// Indices of the entries in cboBenchUnit, so their order must match the order in which the combo
// box is filled. The third entry is a way of reading against a reference; the shared PowerUnit
// stays at dBm or watts underneath it.
enum UnitEntry { DbmEntry, WattsEntry, RelativeEntry };

// The main window's level, as stored under "Reading".
double StoredLevel(WindowBench& w) {
    // The parsed value is dereferenced unchecked, so a run must have stored a level before this is
    // called. The stored level is the one at the sensor: callers add offsets and losses
    // themselves.
    return static_cast<double>(*TextToSingle(w.Stored(SettingKeys::Reading)));
}

// The labels that must all show NoValueText when there are no statistics. The count is among them:
// it reads as no value, not as 0.
const char* const StatisticsLabels[] = {"lblBenchMin", "lblBenchMax", "lblBenchMean",
                                        "lblBenchCount", "lblBenchDuration"};

} // namespace

// The bench window driven offscreen on the simulated meter.
class TestBenchWindow : public QObject {
    Q_OBJECT
private slots:
    // Tools > Bench… opens it; the next start opens it again when it was left open, at the size
    // it had.
    void opensAndIsRemembered() {
        // A plain WindowBench, because the test starts from a main window that has no bench yet.
        WindowBench w;
        QVERIFY(w.form.findChild<BenchWindow*>() == nullptr);
        w.form.findChild<QAction*>(QStringLiteral("mnuBench"))->trigger();
        auto* bench = w.form.findChild<BenchWindow*>();
        QVERIFY(bench != nullptr && bench->isVisible());
        QCOMPARE(w.Stored(SettingKeys::BenchOpen), QStringLiteral("Y"));
        // Larger than the smallest size the layout asks for, so a restored window that merely took
        // its minimum size would fail the comparison at the end.
        bench->resize(bench->minimumSizeHint() + QSize(150, 120));
        const QSize size = bench->size();
        bench->close();
        QVERIFY(!bench->isVisible());
        QCOMPARE(w.Stored(SettingKeys::BenchOpen), QStringLiteral("N"));
        {
            // Same state and store as the first window, so this one sees the "N" just written. The
            // scope destroys it before the bench is shown again.
            MainWindow next(w.state, w.store, w.sim, w.prompts, w.pump, w.clock);
            next.Load();
            QVERIFY(next.findChild<BenchWindow*>() == nullptr);
        }
        // Closing only hid the window: the pointer found earlier is still good and the same object
        // becomes visible again.
        w.form.ShowBench();
        QVERIFY(bench->isVisible());
        // This time the bench is still open when the second main window loads, so both the open
        // flag and the size have to come back.
        MainWindow next(w.state, w.store, w.sim, w.prompts, w.pump, w.clock);
        next.Load();
        auto* restored = next.findChild<BenchWindow*>();
        QVERIFY(restored != nullptr && restored->isVisible());
        QCOMPARE(restored->size(), size);
    }

    // Exit (or the main window's close button) with the bench open: it opens again next time.
    void exitWithTheBenchOpenReopensIt() {
        WindowBench w;
        w.form.show();
        w.form.ShowBench();
        auto* bench = w.form.findChild<BenchWindow*>();
        w.form.findChild<QAction*>(QStringLiteral("mnuExit"))->trigger();
        QVERIFY(!w.form.isVisible());
        // As the program quits, the toolkit closes every window still there.
        bench->close();
        QVERIFY(!bench->isVisible());
        // The order of closing decides this value. Closed on its own, the bench stores "N"; closed
        // after the main window has gone, it must leave the "Y" alone, or it would never reopen
        // after a normal exit.
        QCOMPARE(w.Stored(SettingKeys::BenchOpen), QStringLiteral("Y"));
        MainWindow next(w.state, w.store, w.sim, w.prompts, w.pump, w.clock);
        next.Load();
        auto* reopened = next.findChild<BenchWindow*>();
        QVERIFY(reopened != nullptr && reopened->isVisible());
    }

    void noMeterShowsNoValues() {
        // With no device descriptions the simulated meter finds nothing to open, so starting
        // continuous reading runs no pass at all.
        BenchOnWindow b([](SimulatedD2xx& sim) { sim.Devices().SetDescriptions({}); });
        b.w.Click("cmdContinuous");
        QCOMPARE(b.w.pump.passes, 0);
        QCOMPARE(b.Text("lblBenchLevel"), NoValueText);
        for (const char* name : StatisticsLabels) {
            QCOMPARE(b.Text(name), NoValueText);
        }
        // Without a level there is nothing to capture as a reference.
        QVERIFY(!b.Find<QPushButton>("cmdSetReference")->isEnabled());
    }

    // Offset 0 and dBm: the main window, its Reading key and the bench agree.
    void sameLevelAsTheMainWindow_data() {
        QTest::addColumn<double>("input");
        QTest::newRow("-60 dBm") << -60.0;
        QTest::newRow("-20.3 dBm") << -20.3;
        QTest::newRow("0 dBm") << 0.0;
        QTest::newRow("+12 dBm") << 12.0;
    }
    void sameLevelAsTheMainWindow() {
        QFETCH(double, input);
        BenchOnWindow b;
        b.w.sim.Rf().SetLevelDbm(input);
        b.Run(12);
        const QString mainText = b.w.Label("lblDBM")->text();
        QVERIFY(mainText.endsWith(QStringLiteral("dBm")));
        // The main label has no space of its own before the unit, so three characters are cut and
        // put back with one: "-20.3dBm" there is "-20.3 dBm" here.
        QTRY_COMPARE(b.Text("lblBenchLevel"), mainText.chopped(3) + QStringLiteral(" dBm"));
        QCOMPARE(b.Text("lblBenchLevel"),
                 ReadoutText(StoredLevel(b.w), ReadoutUnit::Dbm, std::nullopt, false));
        QVERIFY(b.Text("lblBenchOffset").isEmpty());
    }

    // The Correction group: the frequency typed on the bench is the program's; a pad and a cable
    // in front of the sensor add their total at that frequency beside the offset; the return
    // losses entered go to the options and the settings, and the level carries its uncertainty.
    void correctionGroup() {
        BenchOnWindow b;
        auto* frequency = b.Find<QLineEdit>("txtBenchFrequency");
        // Selecting the old text first makes the typed characters replace it; Return then commits
        // the entry, and "600M" is read as 600 MHz.
        frequency->selectAll();
        QTest::keyClicks(frequency, QStringLiteral("600M"));
        QTest::keyClick(frequency, Qt::Key_Return);
        QCOMPARE(b.w.state.FrequencyHz, 600e6);
        QCOMPARE(b.w.form.findChild<QLineEdit*>(QStringLiteral("txtFrequency"))->text(),
                 QStringLiteral("600 MHz"));
        QCOMPARE(frequency->text(), QStringLiteral("600 MHz"));
        QCOMPARE(b.Text("lblBenchLossTotal"), QStringLiteral("none"));

        LossStack stack;
        stack.components.push_back(MakeFixedLoss(QStringLiteral("pad"), 30.0).component);
        // 600 MHz lies halfway between the two table points, 100 MHz and 1.1 GHz, so the cable's
        // loss is halfway between 0.2 and 0.6 dB: 0.4 dB. With the 30 dB pad that makes the 30.4
        // dB expected below.
        stack.components.push_back(
            MakeTableLoss(QStringLiteral("cable"), {{100e6, 0.2}, {1.1e9, 0.6}}).component);
        b.w.form.Presentation().SetLosses(stack, QStringLiteral("/tmp/bench-losses.json"));
        QCOMPARE(b.Text("lblBenchLossTotal"), QStringLiteral("+30.4 dB"));
        QCOMPARE(b.Label("lblBenchLossTotal")->toolTip(),
                 QStringLiteral("+30.4 dB: 30.0 dB pad, 0.4 dB cable"));

        b.Find<QDoubleSpinBox>("spnSourceReturnLoss")->setValue(20.0);
        b.Find<QDoubleSpinBox>("spnSensorReturnLoss")->setValue(10.0);
        QCOMPARE(b.w.form.Measuring().Options().SourceReturnLossDb(), std::optional(20.0));
        QCOMPARE(b.w.Stored(SettingKeys::SensorReturnLossDb), QStringLiteral("10"));
        b.Find<QDoubleSpinBox>("spnOffsetRange2")->setValue(1.0);

        b.w.sim.Rf().SetLevelDbm(-20.0);
        b.Run(12);
        // 31.4 dB is the 1.0 dB offset of range 2 plus 30.0 dB for the pad and 0.4 dB for the
        // cable. The sum holds only if the -20 dBm input is read on range 2.
        const double level = StoredLevel(b.w) + 31.4;
        QTRY_COMPARE(b.Text("lblBenchLevel"),
                     ReadoutText(level, ReadoutUnit::Dbm, std::nullopt, false));
        QCOMPARE(b.Text("lblBenchOffset"),
                 QStringLiteral("Offset +1.0 dB; Losses +30.4 dB: 30.0 dB pad, 0.4 dB cable"));
        // 20 dB from the nearer quick point and the mismatch dominate a noiseless input.
        QVERIFY2(b.Text("lblBenchUncertainty").startsWith(QStringLiteral("\u00b1 ")),
                 qPrintable(b.Text("lblBenchUncertainty")));
        // Strips the sign and space in front and the " dB" behind: "± 1.2 dB" becomes 1.2. Text in
        // another form would convert to 0 and fail the lower bound.
        const double shown = b.Text("lblBenchUncertainty").mid(2).chopped(3).toDouble();
        QVERIFY2(shown > 0.5 && shown < 2.0, qPrintable(b.Text("lblBenchUncertainty")));

        // Not entered again: no mismatch term, and the key empties.
        b.Find<QDoubleSpinBox>("spnSensorReturnLoss")->setValue(0.0);
        // Zero in the spin box means no value. It must not be passed on as a return loss of 0 dB,
        // which would describe total reflection.
        QCOMPARE(b.w.form.Measuring().Options().SensorReturnLossDb(), std::nullopt);
        QCOMPARE(b.w.Stored(SettingKeys::SensorReturnLossDb), QString());
    }

    // W, a 30 dB attenuator on range 2, a reference captured, the level raised 3 dB, cleared.
    void wattsOffsetAndReference() {
        BenchOnWindow b;
        auto* unit = b.Find<QComboBox>("cboBenchUnit");
        unit->setCurrentIndex(WattsEntry);
        QCOMPARE(b.w.form.Presentation().Unit(), PowerUnit::Watts);
        b.Find<QDoubleSpinBox>("spnOffsetRange2")->setValue(30.0);
        QCOMPARE(b.w.Stored(SettingKeys::OffsetKey(2)), QStringLiteral("30"));

        b.w.sim.Rf().SetLevelDbm(-20.0);
        b.Run(12);
        // The stored level leaves the offset out, so it is added here: about -20 dBm at the sensor
        // becomes about 10 dBm in front of the attenuator, which is 10 mW.
        const double level = StoredLevel(b.w) + 30.0;
        QTRY_COMPARE(b.Text("lblBenchLevel"), FormatWatts(DbmToWatts(level), 3));
        QCOMPARE(b.Text("lblBenchOffset"), QStringLiteral("Offset +30.0 dB"));
        // The main window goes on showing the level at the sensor.
        QCOMPARE(b.w.Label("lblDBM")->text(), FormatLevel(static_cast<float>(level - 30.0)));

        b.Click("cmdSetReference");
        // Capturing a reference moves the unit box to the relative entry by itself.
        QCOMPARE(unit->currentIndex(), int(RelativeEntry));
        // The tolerance allows for the expected level having passed through the stored text as a
        // single-precision number.
        QVERIFY(std::fabs(*b.w.form.Presentation().ReferenceDbm() - level) < 1e-4);
        QTRY_COMPARE(b.Text("lblBenchLevel"), QStringLiteral("0.0 dB"));
        QCOMPARE(b.Text("lblBenchReference"),
                 QStringLiteral("Reference ") +
                     ReadoutText(level, ReadoutUnit::Dbm, std::nullopt, false));

        b.w.sim.Rf().SetLevelDbm(-17.0);
        b.Run(12);
        // The expected difference comes from the two measured levels, not from the nominal 3 dB,
        // so the error of the readings does not matter beyond the half decibel allowed below.
        const double raised = StoredLevel(b.w) + 30.0;
        QVERIFY(raised - level > 2.5 && raised - level < 3.5);
        QTRY_COMPARE(b.Text("lblBenchLevel"),
                     FormatDecibels(raised - level, 1, true) + QStringLiteral(" dB"));
        // The chart's level limits are in the axis' unit: dB against the reference.
        QTRY_COMPARE(b.Find<QDoubleSpinBox>("spnChartFrom")->suffix(), QStringLiteral(" dB"));

        b.Click("cmdClearReference");
        // Clearing goes back to the unit in use before the capture, watts here, not to a default.
        QCOMPARE(unit->currentIndex(), int(WattsEntry));
        QVERIFY(!b.w.form.Presentation().ReferenceDbm());
        b.Run(12);
        // The chart's axis is in dBm even though the readout is in watts; only a reference changes
        // it to dB.
        QTRY_COMPARE(b.Find<QDoubleSpinBox>("spnChartTo")->suffix(), QStringLiteral(" dBm"));
        QTRY_COMPARE(b.Text("lblBenchLevel"), FormatWatts(DbmToWatts(raised), 3));
        // Compared without another run: the extra digit must appear at once on the level already
        // shown.
        b.Find<QCheckBox>("chkBenchMoreDigits")->setChecked(true);
        QCOMPARE(b.Text("lblBenchLevel"), FormatWatts(DbmToWatts(raised), 4));
    }

    // Minimum, maximum, mean power, count and duration of every reading since Reset, offset
    // applied, in the unit chosen.
    void statisticsFollowTheLevels() {
        BenchOnWindow b;
        // The offset belongs to range 2, while the expected values below add 10 dB to every level.
        // The test therefore relies on all its inputs, -40 to 0 dBm, being read on that range.
        b.w.form.Presentation().SetOffsetDb(2, 10.0);
        QList<double> levels;
        QList<qint64> times;
        connect(&b.w.form.Measuring().Feed(), &ReadingFeed::readingTaken, this,
                [&](const Reading& reading) {
                    // Only good readings that carry a level count, for the expected values as for
                    // the bench's statistics.
                    if (reading.status == ReadingStatus::Ok && reading.levelDbm) {
                        levels << static_cast<double>(*reading.levelDbm) + 10.0;
                        times << reading.TimeMs();
                    }
                });
        const QList<double> inputs{-30.0, -10.0, -25.0, 0.0, -40.0, -20.0};
        // Six inputs over 30 passes: each is applied five times, so extremes and mean rest on
        // levels that keep changing.
        b.Run(30, [&](int pass) { b.w.sim.Rf().SetLevelDbm(inputs[pass % inputs.size()]); });
        QCOMPARE(levels.size(), 30);
        const double lowest = *std::min_element(levels.begin(), levels.end());
        const double highest = *std::max_element(levels.begin(), levels.end());
        QVERIFY(highest - lowest > 10.0);
        double watts = 0.0;
        // The mean is taken over power, not over decibels. For 0 and 10 dBm that is the mean of 1
        // and 10 mW, 5.5 mW or about 7.4 dBm, where averaging the decibels would give 5 dBm.
        for (double level : levels) {
            watts += DbmToWatts(level);
        }
        const double meanDbm = WattsToDbm(watts / levels.size());
        QTRY_COMPARE(b.Text("lblBenchCount"), QStringLiteral("30"));
        QCOMPARE(b.Text("lblBenchMin"), ReadoutText(lowest, ReadoutUnit::Dbm, {}, false));
        QCOMPARE(b.Text("lblBenchMax"), ReadoutText(highest, ReadoutUnit::Dbm, {}, false));
        QCOMPARE(b.Text("lblBenchMean"), ReadoutText(meanDbm, ReadoutUnit::Dbm, {}, false));
        // The duration runs from the first reading to the last, so 30 readings span 29 intervals.
        QCOMPARE(b.Text("lblBenchDuration"), FormatDuration(times.last() - times.first()));

        // No reading arrives after this change: the statistics already gathered are shown again in
        // the new unit.
        b.Find<QComboBox>("cboBenchUnit")->setCurrentIndex(WattsEntry);
        QCOMPARE(b.Text("lblBenchMax"), FormatWatts(DbmToWatts(highest), 3));
        QCOMPARE(b.Text("lblBenchMean"), FormatWatts(watts / levels.size(), 3));

        b.Click("cmdResetStatistics");
        for (const char* name : StatisticsLabels) {
            QCOMPARE(b.Text(name), NoValueText);
        }
        b.Run(5);
        QTRY_COMPARE(b.Text("lblBenchCount"), QStringLiteral("5"));
    }

    // A failed meter leaves the last values on show, greyed, until readings come again.
    void meterFailureKeepsTheValuesGreyed_data() {
        // Names the fault the test makes after its first run; a value other than "call" or "adc"
        // ends in the unplugged branch.
        QTest::addColumn<QString>("failure");
        QTest::newRow("library call fails") << "call";
        QTest::newRow("ADC off") << "adc";
        QTest::newRow("unplugged") << "unplug";
    }
    void meterFailureKeepsTheValuesGreyed() {
        QFETCH(QString, failure);
        BenchOnWindow b;
        b.Run(12);
        QTRY_COMPARE(b.Text("lblBenchCount"), QStringLiteral("12"));
        const QString level = b.Text("lblBenchLevel");
        const QString mean = b.Text("lblBenchMean");
        QVERIFY(b.Label("lblBenchLevel")->isEnabled());

        if (failure == "call") {
            // Just one call fails, yet the count must still be 12 after five more passes: the
            // meter does not resume until it is opened again.
            b.w.sim.Faults().FailNextCall(SimFunction::Read, FT_IO_ERROR);
        } else if (failure == "adc") {
            b.w.sim.Adc().SetPowered(false);
        } else {
            b.w.sim.Devices().SetModuleAttached(false);
        }
        // A clearly different input, so that a reading slipping through after the failure would
        // change the level or the mean and be noticed.
        b.w.sim.Rf().SetLevelDbm(5.0);
        b.Run(5);
        QTRY_VERIFY(!b.Label("lblBenchLevel")->isEnabled());
        QCOMPARE(b.Text("lblBenchLevel"), level);
        QCOMPARE(b.Text("lblBenchMean"), mean);
        QCOMPARE(b.Text("lblBenchCount"), QStringLiteral("12"));
        QVERIFY(!b.Label("lblBenchMean")->isEnabled());

        // Both are restored in each row, whichever fault was made; opening the meter again then
        // brings the readings back.
        b.w.sim.Adc().SetPowered(true);
        b.w.sim.Devices().SetModuleAttached(true);
        b.w.Click("cmdOpen");
        b.Run(3);
        QTRY_VERIFY(b.Label("lblBenchLevel")->isEnabled());
        // 12 readings before the failure and 3 after it: the statistics carry on across a failure
        // and are not reset.
        QCOMPARE(b.Text("lblBenchCount"), QStringLiteral("15"));
    }

    // Unit, offsets and reference changed elsewhere (the remote server) show on the bench; as
    // there, levels read relative whenever a reference is set.
    void sharedPresentationChangesShow() {
        BenchOnWindow b;
        LevelPresentation& shared = b.w.form.Presentation();
        auto* unit = b.Find<QComboBox>("cboBenchUnit");
        shared.SetUnit(PowerUnit::Watts);
        QCOMPARE(unit->currentIndex(), int(WattsEntry));
        QVERIFY(shared.SetOffsetDb(3, 6.5));
        QCOMPARE(b.Find<QDoubleSpinBox>("spnOffsetRange3")->value(), 6.5);

        b.Run(12);
        // The 6.5 dB sits on range 3 and the text expected next has no offset in it, so this
        // reading has to come from another range.
        const double level = StoredLevel(b.w);
        QTRY_COMPARE(b.Text("lblBenchLevel"), FormatWatts(DbmToWatts(level), 3));
        shared.SetReferenceDbm(level - 3.0);
        QCOMPARE(unit->currentIndex(), int(RelativeEntry));
        QCOMPARE(b.Text("lblBenchLevel"), QStringLiteral("+3.0 dB"));
        QVERIFY(b.Find<QPushButton>("cmdClearReference")->isEnabled());
        // The new unit is kept but stays hidden while a reference is set. It shows once the
        // reference is removed, which is why the box then moves to dBm and not back to watts.
        shared.SetUnit(PowerUnit::Dbm);
        QCOMPARE(unit->currentIndex(), int(RelativeEntry));
        shared.SetReferenceDbm(std::nullopt);
        QCOMPARE(unit->currentIndex(), int(DbmEntry));
        QCOMPARE(b.Text("lblBenchLevel"), ReadoutText(level, ReadoutUnit::Dbm, {}, false));
        QVERIFY(b.Text("lblBenchReference").isEmpty());
        QVERIFY(!b.Find<QPushButton>("cmdClearReference")->isEnabled());

        // Choosing dB rel captures the level shown; choosing a unit again ends relative readings.
        unit->setCurrentIndex(RelativeEntry);
        QVERIFY(std::fabs(*shared.ReferenceDbm() - level) < 1e-4);
        QCOMPARE(b.Text("lblBenchLevel"), QStringLiteral("0.0 dB"));
        // Picking a unit by hand drops the reference, whereas SetUnit above left it in place.
        unit->setCurrentIndex(WattsEntry);
        QVERIFY(!shared.ReferenceDbm());
        QCOMPARE(shared.Unit(), PowerUnit::Watts);
    }

    // Relative needs a level: with none yet, the unit stays as it was.
    void relativeWithoutALevel() {
        BenchOnWindow b([](SimulatedD2xx& sim) { sim.Devices().SetDescriptions({}); });
        auto* unit = b.Find<QComboBox>("cboBenchUnit");
        unit->setCurrentIndex(RelativeEntry);
        // The choice is refused: the box returns to dBm, the entry it started on, instead of
        // staying on an entry with no reference behind it.
        QCOMPARE(unit->currentIndex(), int(DbmEntry));
        QVERIFY(!b.w.form.Presentation().ReferenceDbm());
        QCOMPARE(b.Text("lblBenchLevel"), NoValueText);
    }

    // Thousands of readings: each pixel column keeps its extremes, a one-reading peak included;
    // pause holds the picture while the readings go on.
    void chartKeepsShortPeaks() {
        BenchOnWindow b;
        BenchChart& chart = b.bench->Chart();
        ReadingFeed& feed = b.w.form.Measuring().Feed();
        Reading reading;
        reading.status = ReadingStatus::Ok;
        reading.range = 2;
        // Readings are 4 ms apart by their own times but published far faster, so these times run
        // up to 22 s ahead of the real clock.
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        qint64 timeMs = start;
        // Publishes `count` readings that alternate between `level` and 1 dB below it. The one at
        // index `peakAt` is 15 dBm instead; -1 matches no index and gives no peak.
        auto publish = [&](int count, float level, int peakAt) {
            for (int i = 0; i < count; ++i) {
                reading.timeUs = timeMs * 1000;
                reading.levelDbm = i == peakAt ? 15.0f : level - static_cast<float>(i % 2);
                feed.Publish(reading);
                timeMs += 4;
            }
        };
        auto extreme = [&chart](bool highest) {
            const QList<QPointF>& points = chart.Points();
            // The result is dereferenced, so the chart must hold points; the test checks that
            // before the first call.
            const auto found = std::minmax_element(
                points.begin(), points.end(),
                [](const QPointF& a, const QPointF& c) { return a.y() < c.y(); });
            return highest ? found.second->y() : found.first->y();
        };
        publish(5000, -20.0f, 1001);
        QTRY_COMPARE(b.Text("lblBenchCount"), QStringLiteral("5000"));
        const int width = b.Find<QChartView>("chartBenchLevel")->width();
        QVERIFY(!chart.Points().isEmpty());
        // Two points for each pixel column at most, its lowest and its highest, however many
        // readings fall into it.
        QVERIFY(chart.Points().size() <= 2 * width);
        QCOMPARE(extreme(true), 15.0);
        QCOMPARE(extreme(false), -21.0);
        // The horizontal axis counts seconds back from the newest reading, which therefore sits
        // near 0 whatever the real clock says.
        QVERIFY(std::fabs(chart.Points().last().x()) < 1.0);

        b.Click("cmdChartPause");
        // A copy, so that later changes to the chart's points can be told from the picture held
        // here.
        const QList<QPointF> held = chart.Points();
        publish(500, 10.0f, -1);
        QTRY_COMPARE(b.Text("lblBenchCount"), QStringLiteral("5500"));
        QCOMPARE(chart.Points(), held);
        b.Click("cmdChartPause");
        QVERIFY(chart.Points() != held);
        // Resuming brings in what was published during the pause: the last reading is 9 dBm, the
        // lower of the alternating pair.
        QVERIFY(chart.Points().last().y() >= 9.0);

        // A 10 s window holds the last ten seconds of the twenty-two published: the peak, 18 s
        // old, is out.
        b.Find<QComboBox>("cboChartWindow")->setCurrentIndex(0);
        QVERIFY(chart.Points().first().x() >= -10.5);
        QCOMPARE(extreme(true), 10.0);
        // The window covers the last 2500 readings: 500 around 10 dBm and 2000 from the first
        // batch, so the lowest level is still -21 dBm.
        QCOMPARE(extreme(false), -21.0);
    }

    void exportPng_data() {
        QTest::addColumn<bool>("writable");
        QTest::newRow("picture written") << true;
        QTest::newRow("folder missing") << false;
    }
    void exportPng() {
        QFETCH(bool, writable);
        BenchOnWindow b;
        b.Run(12);
        // The name to be written has no extension on purpose: the export has to add ".png", and
        // the picture is looked for under that name.
        const QString path = writable ? QDir::current().filePath(QStringLiteral("chart"))
                                      : QStringLiteral("/nonexistent-folder/chart.png");
        // Emptied so that the counts below cover only what the export itself shows.
        b.w.prompts.shown.clear();
        b.w.prompts.files.push_back(path);
        b.Click("cmdChartExport");
        if (writable) {
            const QImage picture(path + QStringLiteral(".png"));
            QVERIFY(!picture.isNull());
            // The picture has the size of the chart on screen, pixel for pixel.
            QCOMPARE(picture.size(), b.Find<QChartView>("chartBenchLevel")->size());
            QVERIFY(b.w.prompts.shown.isEmpty());
        } else {
            QCOMPARE(b.w.prompts.shown.size(), 1);
            QVERIFY(b.w.prompts.shown[0].text.contains(path));
            QCOMPARE(b.w.prompts.shown[0].icon, PromptIcon::Warning);
            QVERIFY(!QFile::exists(path));
        }
    }
};

// Provides the main function that runs the slots, each `_data` slot feeding rows to the test of
// the same name. The moc output is included after it because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(TestBenchWindow)
#include "test_bench_window.moc"
