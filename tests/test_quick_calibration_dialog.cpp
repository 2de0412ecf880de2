#include "measure/RangeSelection.h"
#include "state/SettingKeys.h"
#include "support/ControlRows.h"
#include "support/MeterBench.h"
#include "support/TestSettingsHome.h"
#include "ui/DialogLayout.h"
#include "ui/QuickCalibrationDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <array>
#include <vector>

using Points = std::array<float, 4>;
Q_DECLARE_METATYPE(Points)

namespace {

const Points DefaultZero{3400.0f, 3400.0f, 3400.0f, 3400.0f};
const Points DefaultMinus40{1800.0f, 1800.0f, 1800.0f, 1800.0f};
const QString Absent = QStringLiteral("<absent>");

// The dialog over the simulated meter, a fresh settings store and the default quick points.
struct Bench : MeterBench {
    TestSettingsHome home;
    SettingsStore store{state.AppName};
    QuickCalibrationDialog form{state, store, view, link, pump, prompts};

    Bench() { SetPoints(DefaultZero, DefaultMinus40); }
    void SetPoints(const Points& zero, const Points& minus40) {
        for (size_t i = 0; i < 4; ++i) {
            state.ZeroCounts.at(i + 1) = zero.at(i);
            state.Minus40Counts.at(i + 1) = minus40.at(i);
        }
    }
    Points Zero() const {
        return {state.ZeroCounts[1], state.ZeroCounts[2], state.ZeroCounts[3], state.ZeroCounts[4]};
    }
    Points Minus40() const {
        return {state.Minus40Counts[1], state.Minus40Counts[2], state.Minus40Counts[3],
                state.Minus40Counts[4]};
    }
    void Click(const QString& name) {
        auto* button = form.findChild<QPushButton*>(name);
        QVERIFY2(button != nullptr, qPrintable(name));
        button->click();
    }
    QString Reading() const { return form.findChild<QLabel*>("lblReading")->text(); }
    // The eight stored texts, ZerodBmRange1..4 then Minus40dBmRange1..4.
    QStringList Stored() {
        QStringList texts;
        for (int n = 1; n <= 4; ++n) {
            texts << store.ReadSetting(SettingKeys::ZeroKey(n), Absent);
        }
        for (int n = 1; n <= 4; ++n) {
            texts << store.ReadSetting(SettingKeys::Minus40Key(n), Absent);
        }
        return texts;
    }
};

const QStringList NothingStored(8, Absent);

} // namespace

class TestQuickCalibrationDialog : public QObject {
    Q_OBJECT
private slots:
    void window() {
        Bench bench;
        QCOMPARE(bench.form.objectName(), QStringLiteral("Form2"));
        QCOMPARE(bench.form.windowTitle(), QStringLiteral("Quick Calibration"));
        QCOMPARE(bench.form.size(), DialogLayout::Size(7545, 2025));
        QCOMPARE(bench.form.minimumSize(), bench.form.maximumSize());
        QCOMPARE(bench.form.windowModality(), Qt::WindowModal);
        QVERIFY(!bench.form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!bench.form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    }

    void controls_data() {
        AddControlColumns();
        QTest::newRow("Frame1") << "Frame1"
                                << "Form2"
                                << "Calibration" << QRect(60, 30, 5985, 1485);
        QTest::newRow("Label4") << "Label4"
                                << "Frame1"
                                << "Range 1" << QRect(480, 270, 615, 255);
        QTest::newRow("Label5") << "Label5"
                                << "Frame1"
                                << "Range 2" << QRect(1890, 270, 615, 255);
        QTest::newRow("Label6") << "Label6"
                                << "Frame1"
                                << "Range 3" << QRect(3420, 270, 615, 255);
        QTest::newRow("Label1") << "Label1"
                                << "Frame1"
                                << "Range 4" << QRect(4920, 270, 615, 255);
        QTest::newRow("cmdCal0dBRange1") << "cmdCal0dBRange1"
                                         << "Frame1"
                                         << "Cal 0dB" << QRect(180, 570, 1125, 315);
        QTest::newRow("cmdCalMinus40dBRange1") << "cmdCalMinus40dBRange1"
                                               << "Frame1"
                                               << "Cal -40dB" << QRect(180, 1020, 1125, 315);
        QTest::newRow("cmdCal0dBRange2") << "cmdCal0dBRange2"
                                         << "Frame1"
                                         << "Cal 0dB" << QRect(1650, 570, 1125, 315);
        QTest::newRow("cmdCalMinus40dBRange2") << "cmdCalMinus40dBRange2"
                                               << "Frame1"
                                               << "Cal -40dB" << QRect(1650, 1020, 1125, 315);
        QTest::newRow("cmdCal0dBRange3") << "cmdCal0dBRange3"
                                         << "Frame1"
                                         << "Cal 0dB" << QRect(3150, 570, 1125, 315);
        QTest::newRow("cmdCalMinus40dBRange3") << "cmdCalMinus40dBRange3"
                                               << "Frame1"
                                               << "Cal -40dB" << QRect(3150, 1020, 1125, 315);
        QTest::newRow("cmdCal0dBRange4") << "cmdCal0dBRange4"
                                         << "Frame1"
                                         << "Cal 0dB" << QRect(4620, 570, 1125, 315);
        QTest::newRow("cmdCalMinus40dBRange4") << "cmdCalMinus40dBRange4"
                                               << "Frame1"
                                               << "Cal -40dB" << QRect(4620, 1020, 1125, 315);
        QTest::newRow("cmdStarterValues")
            << "cmdStarterValues"
            << "Form2"
            << "Reset to approximate starter values" << QRect(240, 1650, 5685, 285);
        QTest::newRow("OKButton") << "OKButton"
                                  << "Form2"
                                  << "OK" << QRect(6210, 120, 1215, 375);
        QTest::newRow("CancelButton") << "CancelButton"
                                      << "Form2"
                                      << "Cancel" << QRect(6210, 600, 1215, 375);
        QTest::newRow("Label2") << "Label2"
                                << "Form2"
                                << "Reading" << QRect(6450, 1320, 915, 285);
        QTest::newRow("lblReading") << "lblReading"
                                    << "Form2"
                                    << "" << QRect(6540, 1680, 795, 315);
    }
    void controls() {
        Bench bench;
        CompareControlRow(&bench.form);
    }

    void focusOrderStartsAtOk() {
        Bench bench;
        bench.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bench.form));
        auto* ok = bench.form.findChild<QPushButton*>("OKButton");
        QCOMPARE(bench.form.focusWidget(), ok);

        QStringList order;
        QWidget* widget = ok;
        do {
            if (widget->focusPolicy() & Qt::TabFocus) {
                order << widget->objectName();
            }
            widget = widget->nextInFocusChain();
        } while (widget != ok);
        const QStringList expected{"OKButton",
                                   "CancelButton",
                                   "cmdCalMinus40dBRange3",
                                   "cmdCal0dBRange3",
                                   "cmdCalMinus40dBRange2",
                                   "cmdCal0dBRange2",
                                   "cmdCalMinus40dBRange1",
                                   "cmdCal0dBRange1",
                                   "cmdStarterValues",
                                   "cmdCal0dBRange4",
                                   "cmdCalMinus40dBRange4"};
        QCOMPARE(order, expected);
    }

    void measuringButtonSetsItsPoint_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("zeroPoint");
        QTest::addColumn<int>("range");
        for (int n = 1; n <= 4; ++n) {
            const QByteArray zero = "cmdCal0dBRange" + QByteArray::number(n);
            const QByteArray minus40 = "cmdCalMinus40dBRange" + QByteArray::number(n);
            QTest::newRow(zero.constData()) << QString::fromLatin1(zero) << true << n;
            QTest::newRow(minus40.constData()) << QString::fromLatin1(minus40) << false << n;
        }
    }
    void measuringButtonSetsItsPoint() {
        QFETCH(QString, button);
        QFETCH(bool, zeroPoint);
        QFETCH(int, range);
        Bench bench;
        bench.link.OpenDevice();
        QVERIFY(bench.state.DeviceOpen);
        std::vector<int> counts(16, 1700);
        counts.insert(counts.end(), 16, 1701);
        bench.sim.Rf().QueueCounts(counts);
        Points zero = DefaultZero;
        Points minus40 = DefaultMinus40;
        (zeroPoint ? zero : minus40).at(static_cast<size_t>(range - 1)) = 1701.0f;

        bench.Click(button);

        QCOMPARE(bench.Zero(), zero);
        QCOMPARE(bench.Minus40(), minus40);
        QCOMPARE(bench.Reading(), QStringLiteral("1701"));
        QVERIFY(bench.state.StopRequested);
        QCOMPARE(bench.Stored(), NothingStored);
        QCOMPARE(bench.view.selectedRange, 0);
    }

    void measuringButtonWithMeterClosedChangesNothing() {
        Bench bench;
        for (int n = 1; n <= 4; ++n) {
            bench.Click(QStringLiteral("cmdCal0dBRange%1").arg(n));
            bench.Click(QStringLiteral("cmdCalMinus40dBRange%1").arg(n));
        }
        QCOMPARE(bench.Zero(), DefaultZero);
        QCOMPARE(bench.Minus40(), DefaultMinus40);
        QCOMPARE(bench.Reading(), QString());
        QVERIFY(!bench.state.StopRequested);
        QCOMPARE(bench.pump.passes, 0);
        QVERIFY(bench.prompts.shown.isEmpty());
    }

    void okRefusesPointsNotInOrder_data() {
        QTest::addColumn<Points>("zero");
        QTest::addColumn<Points>("minus40");
        QTest::addColumn<QString>("message");
        const QString text =
            QStringLiteral("The Range%1 calibration for 0dBm is not greater than the -40dBm "
                           "setting.");
        QTest::newRow("range 1 reversed")
            << Points{900, 3400, 3400, 3400} << DefaultMinus40 << text.arg(1);
        QTest::newRow("range 2 equal")
            << DefaultZero << Points{1800, 3400, 1800, 1800} << text.arg(2);
        QTest::newRow("range 3 reversed")
            << Points{3400, 3400, 800, 3400} << DefaultMinus40 << text.arg(3);
        QTest::newRow("range 4 equal")
            << DefaultZero << Points{1800, 1800, 1800, 3400} << text.arg(4);
        QTest::newRow("ranges 1 and 3 reversed: only range 1")
            << Points{900, 3400, 800, 3400} << DefaultMinus40 << text.arg(1);
        QTest::newRow("ranges 2 and 4 equal: only range 2")
            << DefaultZero << Points{1800, 3400, 1800, 3400} << text.arg(2);
    }
    void okRefusesPointsNotInOrder() {
        QFETCH(Points, zero);
        QFETCH(Points, minus40);
        QFETCH(QString, message);
        Bench bench;
        bench.form.show();
        bench.SetPoints(zero, minus40);

        bench.Click("OKButton");

        QCOMPARE(bench.prompts.texts(), QStringList{message});
        QCOMPARE(bench.prompts.shown.first().buttons, PromptButtons::Ok);
        QCOMPARE(bench.prompts.shown.first().icon, PromptIcon::None);
        QVERIFY(bench.form.isVisible());
        QCOMPARE(bench.Stored(), NothingStored);
        QCOMPARE(bench.Zero(), zero);
        QCOMPARE(bench.Minus40(), minus40);
        QCOMPARE(bench.view.selectedRange, 0);
    }

    void okReportsTheNextFailingRangeOnceTheFirstIsMended() {
        Bench bench;
        bench.SetPoints({900, 3400, 800, 3400}, DefaultMinus40);
        bench.Click("OKButton");
        bench.state.ZeroCounts[1] = 3400.0f;
        bench.Click("OKButton");
        QCOMPARE(bench.prompts.texts(),
                 (QStringList{"The Range1 calibration for 0dBm is not greater than the -40dBm "
                              "setting.",
                              "The Range3 calibration for 0dBm is not greater than the -40dBm "
                              "setting."}));
        QCOMPARE(bench.Stored(), NothingStored);
    }

    void starterValuesThenOkStoresThem() {
        Bench bench;
        bench.form.show();
        bench.Click("cmdStarterValues");
        QCOMPARE(bench.Stored(), NothingStored);
        QCOMPARE(bench.view.selectedRange, 0);

        bench.Click("OKButton");

        QVERIFY(bench.prompts.shown.isEmpty());
        QCOMPARE(bench.Stored(),
                 (QStringList{"3271", "3222", "3129", "3129", "1567", "1551", "1458", "1458"}));
        QCOMPARE(bench.state.CountsPerDb, 41.775f);
        QCOMPARE(bench.state.ActiveZero, 3222.0f);
        QCOMPARE(bench.state.ActiveMinus40, 1551.0f);
        QCOMPARE(bench.view.selectedRange, 2);
        QCOMPARE(bench.Reading(), QString());
        QVERIFY(!bench.form.isVisible());
        QCOMPARE(bench.form.result(), int(QDialog::Accepted));
    }

    void cancelRestoresStoredPoints_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<Points>("zero");
        QTest::addColumn<Points>("minus40");
        QTest::newRow("nothing stored: defaults") << QStringList() << DefaultZero << DefaultMinus40;
        QTest::newRow("stored points")
            << QStringList{"3000", "2900", "2800", "2700", "1000", "900", "800", "700"}
            << Points{3000, 2900, 2800, 2700} << Points{1000, 900, 800, 700};
        QTest::newRow("a stored text that is not a number: its default")
            << QStringList{"3000", "abc", "2800", "2700", "1000", "900", "800", "700"}
            << Points{3000, 3400, 2800, 2700} << Points{1000, 900, 800, 700};
    }
    void cancelRestoresStoredPoints() {
        QFETCH(QStringList, stored);
        QFETCH(Points, zero);
        QFETCH(Points, minus40);
        Bench bench;
        for (qsizetype i = 0; i < stored.size(); ++i) {
            const int n = static_cast<int>(i % 4) + 1;
            bench.store.WriteSetting(i < 4 ? SettingKeys::ZeroKey(n) : SettingKeys::Minus40Key(n),
                                     stored.at(i));
        }
        const QStringList before = bench.Stored();
        bench.form.show();
        bench.Click("cmdStarterValues");

        bench.Click("CancelButton");

        QCOMPARE(bench.Zero(), zero);
        QCOMPARE(bench.Minus40(), minus40);
        QCOMPARE(bench.state.SelectedRange, 0);
        QCOMPARE(bench.view.selectedRange, 0);
        QCOMPARE(bench.Stored(), before);
        QVERIFY(bench.prompts.shown.isEmpty());
        QVERIFY(!bench.form.isVisible());
        QCOMPARE(bench.form.result(), int(QDialog::Rejected));
    }

    // A range chosen while the dialog is open stands for what the main window's buttons and a
    // remote client's SENS:RANG do meanwhile; both select the range's quick pair.
    void closingKeepsTheTableAndOnlyOkSelectsRangeTwo_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("chosenWhileOpen");
        QTest::addColumn<int>("range");
        QTest::addColumn<float>("zero");
        QTest::addColumn<float>("minus40");
        QTest::addColumn<float>("slope");
        QTest::newRow("OK") << "OKButton" << 0 << 2 << 3400.0f << 1800.0f << 40.0f;
        QTest::newRow("Cancel") << "CancelButton" << 0 << 3 << 3400.0f << 1800.0f << 40.0f;
        QTest::newRow("OK after range 4 was chosen")
            << "OKButton" << 4 << 2 << 3400.0f << 1800.0f << 40.0f;
        QTest::newRow("Cancel after range 4 was chosen: its stored pair")
            << "CancelButton" << 4 << 4 << 2700.0f << 700.0f << 50.0f;
    }
    void closingKeepsTheTableAndOnlyOkSelectsRangeTwo() {
        QFETCH(QString, button);
        QFETCH(int, chosenWhileOpen);
        QFETCH(int, range);
        QFETCH(float, zero);
        QFETCH(float, minus40);
        QFETCH(float, slope);
        Bench bench;
        bench.store.WriteSetting(SettingKeys::ZeroKey(4), "2700");
        bench.store.WriteSetting(SettingKeys::Minus40Key(4), "700");
        bench.SetPoints(DefaultZero, {1800, 1800, 1800, 700});
        bench.state.ZeroCounts[4] = 2700.0f;
        ApplyQuickRange(3, bench.state, bench.view);
        for (size_t k = 0; k < bench.state.CalTable.size(); ++k) {
            bench.state.CalTable.at(k) = 300.0f + 30.0f * static_cast<float>(k);
        }
        const auto table = bench.state.CalTable;
        bench.view.captions = {"A", "B", "C", "D"};
        QCOMPARE(bench.view.selectedRange, 3);
        bench.form.show();
        if (chosenWhileOpen != 0) {
            // A point measured here and not stored is in use once its range is chosen.
            bench.state.ZeroCounts[4] = 3100.0f;
            ApplyQuickRange(chosenWhileOpen, bench.state, bench.view);
        }

        bench.Click(button);

        QCOMPARE(bench.view.selectedRange, range);
        QCOMPARE(bench.state.SelectedRange, range);
        QCOMPARE(bench.state.ActiveZero, zero);
        QCOMPARE(bench.state.ActiveMinus40, minus40);
        QCOMPARE(bench.state.CountsPerDb, slope);
        QVERIFY(bench.state.CalTable == table);
        QCOMPARE(bench.view.captions, (std::array<QString, 4>{"A", "B", "C", "D"}));
        QVERIFY(!bench.form.isVisible());
    }

    void titleBarCloseRunsNeitherOkNorCancel() {
        Bench bench;
        bench.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bench.form));
        bench.Click("cmdStarterValues");

        QVERIFY(bench.form.close());

        QVERIFY(!bench.form.isVisible());
        QCOMPARE(bench.Zero(), (Points{3271, 3222, 3129, 3129}));
        QCOMPARE(bench.Minus40(), (Points{1567, 1551, 1458, 1458}));
        QCOMPARE(bench.Stored(), NothingStored);
        QCOMPARE(bench.view.selectedRange, 0);
        QVERIFY(bench.prompts.shown.isEmpty());
    }
};

QTEST_MAIN(TestQuickCalibrationDialog)
#include "test_quick_calibration_dialog.moc"
