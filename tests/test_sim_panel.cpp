#include "sim/SimulatedD2xx.h"
#include "ui/SimulatorPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

class TestSimPanel : public QObject {
    Q_OBJECT
private slots:
    void windowAndControls() {
        SimulatedD2xx sim;
        SimulatorPanel panel(sim);
        QCOMPARE(panel.objectName(), QStringLiteral("SimulatorPanel"));
        QCOMPARE(panel.windowTitle(), QStringLiteral("Wattline meter simulator"));
        auto* box = panel.findChild<QDoubleSpinBox*>(QStringLiteral("spnLevel"));
        auto* slider = panel.findChild<QSlider*>(QStringLiteral("sldLevel"));
        QVERIFY(box != nullptr && slider != nullptr);
        QCOMPARE(box->minimum(), -90.0);
        QCOMPARE(box->maximum(), 20.0);
        QCOMPARE(box->singleStep(), 0.1);
        QCOMPARE(box->value(), sim.Rf().LevelDbm());
        auto* functions = panel.findChild<QComboBox*>(QStringLiteral("cboFailFunction"));
        QVERIFY(functions != nullptr);
        QCOMPARE(functions->count(), 8);
        QCOMPARE(functions->itemText(3), QStringLiteral("FT_GetQueueStatus"));
    }

    void levelControlsMoveTogether_data() {
        QTest::addColumn<bool>("useSlider");
        QTest::addColumn<double>("level");
        QTest::newRow("slider") << true << -42.3;
        QTest::newRow("spin box") << false << 7.5;
        QTest::newRow("spin box bottom") << false << -90.0;
    }
    void levelControlsMoveTogether() {
        QFETCH(bool, useSlider);
        QFETCH(double, level);
        SimulatedD2xx sim;
        SimulatorPanel panel(sim);
        auto* box = panel.findChild<QDoubleSpinBox*>(QStringLiteral("spnLevel"));
        auto* slider = panel.findChild<QSlider*>(QStringLiteral("sldLevel"));
        if (useSlider) {
            slider->setValue(static_cast<int>(std::lround(level * 10)));
        } else {
            box->setValue(level);
        }
        QCOMPARE(sim.Rf().LevelDbm(), level);
        QCOMPARE(box->value(), level);
        QCOMPARE(slider->value(), static_cast<int>(std::lround(level * 10)));
        QCOMPARE(int{sim.Rf().NextCount()}, int{sim.Rf().CountForLevel(level)});
    }

    // Typed text is applied once it is finished (Return, or the box losing focus), not per
    // keystroke: "-35.5" never passes through -3 or -35 dBm on its way.
    void typedValuesApplyWhenFinished_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("byFocus");
        QTest::newRow("level, Return") << "spnLevel"
                                       << "-35.5" << -35.5 << false;
        QTest::newRow("level, focus leaves") << "spnLevel"
                                             << "-7.3" << -7.3 << true;
        QTest::newRow("level, whole dB") << "spnLevel"
                                         << "12" << 12.0 << false;
        QTest::newRow("conversion time, Return") << "spnConversionTime"
                                                 << "20.3" << 20.3 << false;
    }
    void typedValuesApplyWhenFinished() {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(double, value);
        QFETCH(bool, byFocus);
        SimulatedD2xx sim;
        sim.UseHardwareTiming();
        SimulatorPanel panel(sim);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto* spin = panel.findChild<QDoubleSpinBox*>(box);
        QVERIFY(spin != nullptr);
        const bool level = box == QStringLiteral("spnLevel");
        const auto applied = [&] {
            return level ? sim.Rf().LevelDbm()
                         : std::chrono::duration<double, std::micro>(sim.Adc().ConversionTime())
                               .count();
        };
        const double before = applied();
        QSet<double> seen;
        spin->setFocus();
        spin->selectAll();
        for (const QChar c : typed) {
            QTest::keyClicks(spin, QString(c));
            seen.insert(applied());
        }
        QCOMPARE(seen, QSet<double>{before});

        if (byFocus) {
            panel.findChild<QPushButton*>(QStringLiteral("cmdArm"))->setFocus();
        } else {
            QTest::keyClick(spin, Qt::Key_Return);
        }

        QCOMPARE(applied(), value);
        QCOMPARE(spin->value(), value);
        if (level) {
            QCOMPARE(panel.findChild<QSlider*>(QStringLiteral("sldLevel"))->value(),
                     static_cast<int>(std::lround(value * 10)));
        }
    }

    void aClosedPanelCanBeShownAgain() {
        SimulatedD2xx sim;
        SimulatorPanel panel(sim);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(panel.close());
        QVERIFY(!panel.isVisible());

        panel.Present();

        QVERIFY(panel.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto* box = panel.findChild<QDoubleSpinBox*>(QStringLiteral("spnLevel"));
        box->setValue(-12.5);
        QCOMPARE(sim.Rf().LevelDbm(), -12.5);
    }

    void checkBoxesDriveTheHardware() {
        SimulatedD2xx sim;
        SimulatorPanel panel(sim);
        auto* power = panel.findChild<QCheckBox*>(QStringLiteral("chkAdcPower"));
        auto* attached = panel.findChild<QCheckBox*>(QStringLiteral("chkModuleAttached"));
        QVERIFY(power->isChecked() && attached->isChecked());
        power->click();
        QVERIFY(!sim.Adc().Powered());
        attached->click();
        QVERIFY(!sim.Devices().ModuleAttached());
        DWORD count = 99;
        QCOMPARE(sim.FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
        QCOMPARE(count, DWORD{0});
        attached->click();
        power->click();
        QVERIFY(sim.Adc().Powered() && sim.Devices().ModuleAttached());
    }

    void conversionTimeDrivesTheConverter() {
        SimulatedD2xx sim;
        sim.UseHardwareTiming();
        SimulatorPanel panel(sim);
        auto* conversion = panel.findChild<QDoubleSpinBox*>(QStringLiteral("spnConversionTime"));
        QCOMPARE(conversion->value(), 8.5);
        conversion->setValue(20.3);
        QCOMPARE(sim.Adc().ConversionTime(), std::chrono::nanoseconds(20300));
    }

    // With several modules the chooser picks the module the controls show and set; with one there
    // is no chooser.
    void moduleChooserPicksTheModule() {
        SimulatedD2xx single;
        SimulatorPanel alone(single);
        QVERIFY(alone.findChild<QComboBox*>(QStringLiteral("cboSimModule")) == nullptr);

        SimulatedD2xx sim;
        sim.SetModules(3);
        sim.Rf(2).SetLevelDbm(-50.0);
        sim.Adc(2).SetPowered(false);
        SimulatorPanel panel(sim);
        auto* modules = panel.findChild<QComboBox*>(QStringLiteral("cboSimModule"));
        auto* box = panel.findChild<QDoubleSpinBox*>(QStringLiteral("spnLevel"));
        auto* power = panel.findChild<QCheckBox*>(QStringLiteral("chkAdcPower"));
        auto* attached = panel.findChild<QCheckBox*>(QStringLiteral("chkModuleAttached"));
        QVERIFY(modules != nullptr);
        QCOMPARE(modules->count(), 3);
        QCOMPARE(modules->itemText(1), QStringLiteral("DL000002"));
        QCOMPARE(box->value(), sim.Rf(0).LevelDbm());
        QVERIFY(power->isChecked());

        modules->setCurrentIndex(2);
        QCOMPARE(box->value(), -50.0);
        QVERIFY(!power->isChecked());
        box->setValue(-12.5);
        attached->setChecked(false);
        QCOMPARE(sim.Rf(2).LevelDbm(), -12.5);
        QVERIFY(!sim.Devices().ModuleAttached(2));
        // The others are as they were.
        QCOMPARE(sim.Rf(0).LevelDbm(), -20.0);
        QVERIFY(sim.Devices().ModuleAttached(0));

        modules->setCurrentIndex(0);
        QCOMPARE(box->value(), -20.0);
        QVERIFY(attached->isChecked());
        QVERIFY(power->isChecked());
    }

    void armFailsTheNextCallOnce() {
        SimulatedD2xx sim;
        SimulatorPanel panel(sim);
        DWORD count = 0;
        QCOMPARE(sim.FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
        panel.findChild<QComboBox*>(QStringLiteral("cboFailFunction"))->setCurrentIndex(0);
        panel.findChild<QSpinBox*>(QStringLiteral("spnFailStatus"))->setValue(1234);
        panel.findChild<QPushButton*>(QStringLiteral("cmdArm"))->click();
        QCOMPARE(sim.FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_STATUS{1234});
        QCOMPARE(sim.FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
        QCOMPARE(count, DWORD{2});
    }
};

QTEST_MAIN(TestSimPanel)
#include "test_sim_panel.moc"
