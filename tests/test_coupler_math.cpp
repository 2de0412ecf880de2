#include "measure/CouplerMath.h"
#include "measure/LevelText.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <optional>

using OptionalDb = std::optional<double>;
Q_DECLARE_METATYPE(OptionalDb)
Q_DECLARE_METATYPE(ReflectionState)

namespace {

constexpr double Infinite = std::numeric_limits<double>::infinity();

// Infinities equal only themselves; finite values within `tolerance`.
bool Near(double actual, double expected, double tolerance = 1e-9) {
    if (std::isinf(expected)) {
        return actual == expected;
    }
    return std::abs(actual - expected) <= tolerance;
}

bool Near(OptionalDb actual, OptionalDb expected, double tolerance = 1e-9) {
    if (!expected) {
        return !actual;
    }
    return actual && Near(*actual, *expected, tolerance);
}

QString Shown(OptionalDb value) {
    return value ? QString::number(*value, 'g', 12) : QStringLiteral("none");
}

} // namespace

// Forward and reflected power from two meters on a directional coupler.
class TestCouplerMath : public QObject {
    Q_OBJECT
private slots:
    void fromReflection_data() {
        QTest::addColumn<double>("reflection");
        QTest::addColumn<double>("returnLossDb");
        QTest::addColumn<double>("swr");
        QTest::addColumn<double>("mismatchLossDb");
        QTest::newRow("matched") << 0.0 << Infinite << 1.0 << 0.0;
        QTest::newRow("|G| 0.2") << 0.2 << 13.979400086720375 << 1.5 << 0.17728766960431602;
        QTest::newRow("|G| 0.5") << 0.5 << 6.020599913279624 << 3.0 << 1.2493873660829993;
        QTest::newRow("total") << 1.0 << 0.0 << Infinite << Infinite;
        QTest::newRow("above total") << 1.2 << -1.5836249209524964 << Infinite << Infinite;
    }
    void fromReflection() {
        QFETCH(double, reflection);
        QFETCH(double, returnLossDb);
        QFETCH(double, swr);
        QFETCH(double, mismatchLossDb);
        QVERIFY2(Near(ReturnLossDb(reflection), returnLossDb),
                 qPrintable(QString::number(ReturnLossDb(reflection), 'g', 17)));
        QVERIFY2(Near(Swr(reflection), swr), qPrintable(QString::number(Swr(reflection), 'g', 17)));
        QVERIFY2(Near(MismatchLossDb(reflection), mismatchLossDb),
                 qPrintable(QString::number(MismatchLossDb(reflection), 'g', 17)));
    }

    // The figures a user checks the display against.
    void reflectionOfOneFifthAsShown() {
        QCOMPARE(SwrText(Swr(0.2)), QStringLiteral("1.50"));
        QCOMPARE(FormatDecibels(ReturnLossDb(0.2), 2), QStringLiteral("13.98"));
        // And back from the levels: 13.98 dB of return loss is |G| 0.2.
        QVERIFY(Near(ReflectionFromLevels(0.0, -ReturnLossDb(0.2)), 0.2));
    }

    void readLine_data() {
        QTest::addColumn<OptionalDb>("forwardPortDbm");
        QTest::addColumn<OptionalDb>("reflectedPortDbm");
        QTest::addColumn<double>("forwardCouplingDb");
        QTest::addColumn<double>("reflectedCouplingDb");
        QTest::addColumn<OptionalDb>("forwardDbm");
        QTest::addColumn<OptionalDb>("reflectedDbm");
        QTest::addColumn<OptionalDb>("returnLossDb");
        QTest::addColumn<OptionalDb>("reflection");
        QTest::addColumn<OptionalDb>("swr");
        QTest::addColumn<OptionalDb>("netMilliwatts");
        QTest::addColumn<ReflectionState>("state");
        const OptionalDb none;
        // 1 W forward through a 30 dB port, 25 mW reflected through a 20 dB port.
        QTest::newRow("|G| 0.2, ports of unequal coupling")
            << OptionalDb(0.0) << OptionalDb(-6.020599913279624) << 30.0 << 20.0 << OptionalDb(30.0)
            << OptionalDb(13.979400086720376) << OptionalDb(16.020599913279624)
            << OptionalDb(0.158113883008419) << OptionalDb(1.3756182215557313) << OptionalDb(975.0)
            << ReflectionState::Partial;
        QTest::newRow("|G| 0.2, 20 dB ports")
            << OptionalDb(-20.0) << OptionalDb(-33.979400086720376) << 20.0 << 20.0
            << OptionalDb(0.0) << OptionalDb(-13.979400086720376) << OptionalDb(13.979400086720376)
            << OptionalDb(0.2) << OptionalDb(1.5) << OptionalDb(0.96) << ReflectionState::Partial;
        QTest::newRow("equal levels: total reflection")
            << OptionalDb(-10.0) << OptionalDb(-10.0) << 20.0 << 20.0 << OptionalDb(10.0)
            << OptionalDb(10.0) << OptionalDb(0.0) << OptionalDb(1.0) << OptionalDb(Infinite)
            << OptionalDb(0.0) << ReflectionState::Total;
        QTest::newRow("reflected above forward, given as measured")
            << OptionalDb(-10.0) << OptionalDb(-7.0) << 20.0 << 20.0 << OptionalDb(10.0)
            << OptionalDb(13.0) << OptionalDb(-3.0) << OptionalDb(1.4125375446227544)
            << OptionalDb(Infinite) << OptionalDb(-9.952623149688797) << ReflectionState::Total;
        QTest::newRow("forward missing")
            << none << OptionalDb(-30.0) << 20.0 << 20.0 << none << OptionalDb(-10.0) << none
            << none << none << none << ReflectionState::Unknown;
        QTest::newRow("reflected missing")
            << OptionalDb(-20.0) << none << 20.0 << 20.0 << OptionalDb(0.0) << none << none << none
            << none << none << ReflectionState::Unknown;
        QTest::newRow("both missing") << none << none << 20.0 << 20.0 << none << none << none
                                      << none << none << none << ReflectionState::Unknown;
    }
    void readLine() {
        QFETCH(OptionalDb, forwardPortDbm);
        QFETCH(OptionalDb, reflectedPortDbm);
        QFETCH(double, forwardCouplingDb);
        QFETCH(double, reflectedCouplingDb);
        QFETCH(OptionalDb, forwardDbm);
        QFETCH(OptionalDb, reflectedDbm);
        QFETCH(OptionalDb, returnLossDb);
        QFETCH(OptionalDb, reflection);
        QFETCH(OptionalDb, swr);
        QFETCH(OptionalDb, netMilliwatts);
        QFETCH(ReflectionState, state);
        const LineReadout line =
            ReadLine(forwardPortDbm, reflectedPortDbm, {forwardCouplingDb, reflectedCouplingDb});
        QVERIFY2(Near(line.forwardDbm, forwardDbm), qPrintable(Shown(line.forwardDbm)));
        QVERIFY2(Near(line.reflectedDbm, reflectedDbm), qPrintable(Shown(line.reflectedDbm)));
        QVERIFY2(Near(line.returnLossDb, returnLossDb), qPrintable(Shown(line.returnLossDb)));
        QVERIFY2(Near(line.reflection, reflection), qPrintable(Shown(line.reflection)));
        QVERIFY2(Near(line.swr, swr), qPrintable(Shown(line.swr)));
        QCOMPARE(line.netWatts.has_value(), netMilliwatts.has_value());
        if (netMilliwatts) {
            QVERIFY2(Near(*line.netWatts * 1e3, *netMilliwatts), qPrintable(Shown(line.netWatts)));
        }
        QCOMPARE(line.state, state);
        // The mismatch loss follows |G| wherever there is one.
        QCOMPARE(line.mismatchLossDb.has_value(), reflection.has_value());
        if (reflection) {
            QVERIFY(Near(*line.mismatchLossDb, MismatchLossDb(*line.reflection)));
        }
    }

    void ratio_data() {
        QTest::addColumn<OptionalDb>("level");
        QTest::addColumn<OptionalDb>("reference");
        QTest::addColumn<OptionalDb>("ratio");
        QTest::newRow("above") << OptionalDb(-3.5) << OptionalDb(-20.0) << OptionalDb(16.5);
        QTest::newRow("below") << OptionalDb(-40.0) << OptionalDb(-20.0) << OptionalDb(-20.0);
        QTest::newRow("no level") << OptionalDb() << OptionalDb(-20.0) << OptionalDb();
        QTest::newRow("no reference") << OptionalDb(-20.0) << OptionalDb() << OptionalDb();
    }
    void ratio() {
        QFETCH(OptionalDb, level);
        QFETCH(OptionalDb, reference);
        QFETCH(OptionalDb, ratio);
        QVERIFY2(Near(RatioDb(level, reference), ratio),
                 qPrintable(Shown(RatioDb(level, reference))));
    }

    void swrText_data() {
        QTest::addColumn<OptionalDb>("swr");
        QTest::addColumn<QString>("text");
        QTest::newRow("matched") << OptionalDb(1.0) << QStringLiteral("1.00");
        QTest::newRow("rounded") << OptionalDb(2.3456) << QStringLiteral("2.35");
        QTest::newRow("infinite") << OptionalDb(Infinite) << QStringLiteral("\u221e");
        QTest::newRow("none") << OptionalDb() << NoValueText;
    }
    void swrText() {
        QFETCH(OptionalDb, swr);
        QFETCH(QString, text);
        QCOMPARE(SwrText(swr), text);
    }
};

QTEST_GUILESS_MAIN(TestCouplerMath)
#include "test_coupler_math.moc"
