#include "state/SettingKeys.h"
#include "support/BenchOnWindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QtTest>

namespace {

// The readout's background: red for a failing level, green for a passing one, plain without
// a verdict.
enum class Shade { Plain, Pass, Fail };

Shade ReadoutShade(BenchOnWindow& b, const QPalette& plain) {
    const QColor base = b.Label("lblBenchLevel")->palette().color(QPalette::Base);
    if (base == plain.color(QPalette::Base)) {
        return Shade::Plain;
    }
    return base.red() > base.green() ? Shade::Fail : Shade::Pass;
}

void Type(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

} // namespace

// The bench's Limits group on the simulated meter: the readout's pass/fail colour, the failure
// count and its reset, and limits typed in that reach the shared state.
class TestBenchLimits : public QObject {
    Q_OBJECT
private slots:
    void colourAndCount() {
        BenchOnWindow b;
        const QPalette plain = b.Label("lblBenchLevel")->palette();
        LevelLimits& limits = b.w.form.Presentation().Limits();
        auto* upper = b.Find<QLineEdit>("txtUpperLimit");
        auto* lower = b.Find<QLineEdit>("txtLowerLimit");
        Type(upper, QStringLiteral("-25"));
        Type(lower, QStringLiteral("-40"));
        QCOMPARE(limits.UpperDbm(), std::optional<double>(-25.0));
        QCOMPARE(limits.LowerDbm(), std::optional<double>(-40.0));
        QCOMPARE(b.w.Stored(SettingKeys::LimitUpperDbm), QStringLiteral("-25"));

        // Off: no colour and no count, whatever the level.
        b.w.sim.Rf().SetLevelDbm(-20.0);
        b.Run(3);
        QTRY_VERIFY(b.Text("lblBenchLevel") != NoValueText);
        QCOMPARE(ReadoutShade(b, plain), Shade::Plain);
        QCOMPARE(b.Text("lblLimitFailures"), QStringLiteral("0"));

        b.Find<QCheckBox>("chkLimits")->setChecked(true);
        QVERIFY(limits.Enabled());
        // The level on show is judged at once.
        QCOMPARE(ReadoutShade(b, plain), Shade::Fail);
        b.Run(4);
        QTRY_COMPARE(b.Text("lblLimitFailures"), QStringLiteral("4"));
        QCOMPARE(ReadoutShade(b, plain), Shade::Fail);

        b.w.sim.Rf().SetLevelDbm(-30.0);
        b.Run(3);
        QTRY_COMPARE(ReadoutShade(b, plain), Shade::Pass);
        QCOMPARE(b.Text("lblLimitFailures"), QStringLiteral("4"));

        b.Click("cmdResetLimitFailures");
        QCOMPARE(b.Text("lblLimitFailures"), QStringLiteral("0"));
        QCOMPARE(limits.FailCount(), qint64(0));

        // A limit changed elsewhere (a remote client) recolours the level on show.
        limits.SetLowerDbm(-28.0);
        QCOMPARE(lower->text(), QStringLiteral("-28"));
        QCOMPARE(ReadoutShade(b, plain), Shade::Fail);
        b.Find<QCheckBox>("chkLimits")->setChecked(false);
        QCOMPARE(ReadoutShade(b, plain), Shade::Plain);
        // The beep is the user's to ask for.
        QVERIFY(!b.Find<QCheckBox>("chkLimitBeep")->isChecked());
    }

    // Empty text is no limit; text that is no level leaves the limit as it was.
    void typedLimits_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("upper");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a level") << QStringLiteral("-12.5") << QVariant(-12.5)
                                 << QLocale().toString(-12.5);
        QTest::newRow("empty: no limit") << QString() << QVariant() << QString();
        QTest::newRow("no level") << QStringLiteral("loud") << QVariant(-3.0)
                                  << QStringLiteral("-3");
        QTest::newRow("beyond 300 dBm")
            << QStringLiteral("400") << QVariant(-3.0) << QStringLiteral("-3");
    }
    void typedLimits() {
        QFETCH(QString, typed);
        QFETCH(QVariant, upper);
        QFETCH(QString, shown);
        BenchOnWindow b;
        LevelLimits& limits = b.w.form.Presentation().Limits();
        limits.SetUpperDbm(-3.0);
        auto* box = b.Find<QLineEdit>("txtUpperLimit");
        Type(box, typed);
        QCOMPARE(limits.UpperDbm(),
                 upper.isValid() ? std::optional<double>(upper.toDouble()) : std::nullopt);
        QCOMPARE(box->text(), shown);
    }
};

QTEST_MAIN(TestBenchLimits)
#include "test_bench_limits.moc"
