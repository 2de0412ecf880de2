#include "sim/SimulatedD2xx.h"
#include "ui/SimulatorPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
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
