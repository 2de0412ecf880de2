#include "sim/SimulatedD2xx.h"
#include "ui/SimulatorPanel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QtTest>

#include <chrono>

using namespace std::chrono_literals;
using Shape = EnvelopeSetup::Shape;

namespace {

struct Controls {
    explicit Controls(SimulatorPanel& panel)
        : shape(panel.findChild<QComboBox*>(QStringLiteral("cboEnvelope"))),
          spacing(panel.findChild<QDoubleSpinBox*>(QStringLiteral("spnToneSpacing"))),
          on(panel.findChild<QSpinBox*>(QStringLiteral("spnKeyedOn"))),
          off(panel.findChild<QSpinBox*>(QStringLiteral("spnKeyedOff"))) {}

    bool Found() const {
        return shape != nullptr && spacing != nullptr && on != nullptr && off != nullptr;
    }

    QComboBox* shape;
    QDoubleSpinBox* spacing;
    QSpinBox* on;
    QSpinBox* off;
};

} // namespace

// The simulator panel's envelope: the shape chosen and its settings played by the simulated
// input, the settings of other shapes out of sight.
class TestSimPanelEnvelope : public QObject {
    Q_OBJECT
private slots:
    // The panel opens on what the source already plays (--sim-envelope keyed --sim-keyed 5/15).
    void showsWhatIsPlayed() {
        SimulatedD2xx sim;
        EnvelopeSetup keyed;
        keyed.shape = Shape::Keyed;
        keyed.onTime = 5ms;
        keyed.offTime = 15ms;
        QVERIFY(sim.Rf().SetEnvelope(keyed));
        SimulatorPanel panel(sim);
        panel.show();
        const Controls c(panel);
        QVERIFY(c.Found());
        QCOMPARE(c.shape->currentText(), QStringLiteral("Keyed"));
        QCOMPARE(c.on->value(), 5);
        QCOMPARE(c.off->value(), 15);
        QVERIFY(c.on->isVisible());
        QVERIFY(!c.spacing->isVisible());
    }

    // Each change is played at once: the source's level at a conversion follows it.
    void changesArePlayed() {
        SimulatedD2xx sim;
        SimulatorPanel panel(sim);
        panel.show();
        const Controls c(panel);
        QVERIFY(c.Found());
        QCOMPARE(c.shape->currentText(), QStringLiteral("Steady"));
        QVERIFY(!c.on->isVisible() && !c.spacing->isVisible());

        c.shape->setCurrentIndex(c.shape->findText(QStringLiteral("Two tones")));
        QVERIFY(c.spacing->isVisible() && !c.on->isVisible());
        c.spacing->setValue(2500.0);
        QCOMPARE(sim.Rf().Envelope().shape, Shape::TwoTone);
        QCOMPARE(sim.Rf().Envelope().toneSpacingHz, 2500.0);
        // In phase at the clock's zero: twice the mean power, 3.01 dB over -20 dBm.
        QVERIFY(std::abs(sim.Rf().NextLevelDbm(SimTime{}) - (-20.0 + 10.0 * std::log10(2.0))) <
                1e-6);

        c.shape->setCurrentIndex(c.shape->findText(QStringLiteral("Keyed")));
        c.on->setValue(3);
        c.off->setValue(7);
        QCOMPARE(sim.Rf().Envelope().shape, Shape::Keyed);
        QCOMPARE(sim.Rf().Envelope().onTime, SimTime(3ms));
        QCOMPARE(sim.Rf().Envelope().offTime, SimTime(7ms));
        QCOMPARE(sim.Rf().NextLevelDbm(SimTime(2ms)), -20.0);
        QCOMPARE(sim.Rf().NextLevelDbm(SimTime(4ms)), RfSource::MinimumLevelDbm);

        c.shape->setCurrentIndex(c.shape->findText(QStringLiteral("Rayleigh")));
        QCOMPARE(sim.Rf().Envelope().shape, Shape::Rayleigh);
        QVERIFY(!c.on->isVisible() && !c.spacing->isVisible());
    }

    // Keyed never on nor off is no envelope: refused, the boxes back to what is played.
    void neverOnNorOffIsRefused() {
        SimulatedD2xx sim;
        SimulatorPanel panel(sim);
        const Controls c(panel);
        QVERIFY(c.Found());
        c.shape->setCurrentIndex(c.shape->findText(QStringLiteral("Keyed")));
        c.on->setValue(4);
        c.off->setValue(0);
        QCOMPARE(sim.Rf().Envelope().offTime, SimTime(0ms));
        c.on->setValue(0);
        QCOMPARE(sim.Rf().Envelope().onTime, SimTime(4ms));
        QCOMPARE(c.on->value(), 4);
    }
};

QTEST_MAIN(TestSimPanelEnvelope)
#include "test_sim_panel_envelope.moc"
