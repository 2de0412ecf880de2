#include "measure/LevelLimits.h"
#include "measure/LevelPresentation.h"
#include "state/SettingKeys.h"
#include "support/TestSettingsHome.h"

#include <QSignalSpy>
#include <QtTest>

#include <limits>
#include <vector>

Q_DECLARE_METATYPE(LimitVerdict)

namespace {

using Levels = std::vector<std::optional<double>>;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

std::optional<double> Level(QVariant value) {
    return value.isValid() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

Reading MeasuredReading(float levelDbm, int range) {
    Reading reading;
    reading.status = ReadingStatus::Ok;
    reading.levelDbm = levelDbm;
    reading.range = range;
    reading.frequencyHz = 1e9;
    return reading;
}

} // namespace

// The pass/fail limits: the comparison, what is stored, and the tally of the loop's readings.
class TestLevelLimits : public QObject {
    Q_OBJECT
private slots:
    void comparison_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QVariant>("upper");
        QTest::addColumn<QVariant>("lower");
        QTest::addColumn<QVariant>("level");
        QTest::addColumn<LimitVerdict>("verdict");
        const QVariant none;
        QTest::newRow("upper only, below")
            << true << QVariant(-10.0) << none << QVariant(-30.0) << LimitVerdict::Pass;
        QTest::newRow("upper only, above")
            << true << QVariant(-10.0) << none << QVariant(-9.99) << LimitVerdict::FailHigh;
        QTest::newRow("lower only, far above")
            << true << none << QVariant(-40.0) << QVariant(15.0) << LimitVerdict::Pass;
        QTest::newRow("lower only, below")
            << true << none << QVariant(-40.0) << QVariant(-40.01) << LimitVerdict::FailLow;
        QTest::newRow("both, within")
            << true << QVariant(-10.0) << QVariant(-20.0) << QVariant(-15.0) << LimitVerdict::Pass;
        QTest::newRow("both, above") << true << QVariant(-10.0) << QVariant(-20.0) << QVariant(-5.0)
                                     << LimitVerdict::FailHigh;
        QTest::newRow("both, below") << true << QVariant(-10.0) << QVariant(-20.0)
                                     << QVariant(-25.0) << LimitVerdict::FailLow;
        QTest::newRow("at the upper limit")
            << true << QVariant(-10.0) << QVariant(-20.0) << QVariant(-10.0) << LimitVerdict::Pass;
        QTest::newRow("at the lower limit")
            << true << QVariant(-10.0) << QVariant(-20.0) << QVariant(-20.0) << LimitVerdict::Pass;
        QTest::newRow("no limit set: every level passes")
            << true << none << none << QVariant(99.0) << LimitVerdict::Pass;
        QTest::newRow("crossed limits: high first") << true << QVariant(-20.0) << QVariant(-10.0)
                                                    << QVariant(-5.0) << LimitVerdict::FailHigh;
        QTest::newRow("not measured")
            << true << QVariant(-10.0) << QVariant(-20.0) << none << LimitVerdict::None;
        QTest::newRow("no level for the count")
            << true << QVariant(-10.0) << QVariant(-20.0) << QVariant(NaN) << LimitVerdict::None;
        QTest::newRow("state off")
            << false << QVariant(-10.0) << QVariant(-20.0) << QVariant(-5.0) << LimitVerdict::None;
    }
    void comparison() {
        QFETCH(bool, enabled);
        QFETCH(QVariant, upper);
        QFETCH(QVariant, lower);
        QFETCH(QVariant, level);
        QFETCH(LimitVerdict, verdict);
        const LimitCheck check{enabled, Level(upper), Level(lower)};
        QCOMPARE(check.Judge(Level(level)), verdict);
    }

    // Set limits reach the store and come back at the next start; a stored text that is no level
    // is no limit.
    void storedAndLoaded() {
        TestSettingsHome home;
        const QString appName = QStringLiteral("Wattline");
        SettingsStore store(appName);
        {
            LevelLimits limits(store);
            QVERIFY(limits.SetUpperDbm(-3.5));
            QVERIFY(limits.SetLowerDbm(-42.25));
            limits.SetEnabled(true);
            QVERIFY(!limits.SetUpperDbm(300.5));
            QVERIFY(!limits.SetLowerDbm(NaN));
            QCOMPARE(limits.UpperDbm(), std::optional<double>(-3.5));
        }
        LevelLimits loaded(store);
        loaded.Load();
        QVERIFY(loaded.Enabled());
        QCOMPARE(loaded.UpperDbm(), std::optional<double>(-3.5));
        QCOMPARE(loaded.LowerDbm(), std::optional<double>(-42.25));

        store.WriteSetting(SettingKeys::LimitUpperDbm, QStringLiteral("loud"));
        QVERIFY(loaded.SetLowerDbm(std::nullopt));
        QCOMPARE(store.ReadSetting(SettingKeys::LimitLowerDbm, QStringLiteral("absent")),
                 QString());
        loaded.Load();
        QCOMPARE(loaded.UpperDbm(), std::nullopt);
        QCOMPARE(loaded.LowerDbm(), std::nullopt);
    }

    // Every failing reading counts; the beep's signal comes once per run of failures, readings
    // without a verdict between them included; clearing starts the count again.
    void countsFailures() {
        TestSettingsHome home;
        const QString appName = QStringLiteral("Wattline");
        SettingsStore store(appName);
        LevelLimits limits(store);
        limits.SetUpperDbm(-10.0);
        limits.SetLowerDbm(-20.0);
        QSignalSpy began(&limits, &LevelLimits::failureBegan);
        // Off: nothing is judged or counted.
        QCOMPARE(limits.Record(0.0), LimitVerdict::None);
        limits.SetEnabled(true);
        const Levels levels{-15.0, -5.0, -4.0, std::nullopt, -30.0, -15.0, -25.0};
        for (const std::optional<double>& level : levels) {
            limits.Record(level);
        }
        QCOMPARE(limits.FailCount(), qint64(4));
        QCOMPARE(limits.LastVerdict(), LimitVerdict::FailLow);
        QCOMPARE(began.count(), 2);
        limits.ClearCount();
        QCOMPARE(limits.FailCount(), qint64(0));
        // Turned off and on again, a failure right away begins a new run of failures.
        limits.SetEnabled(false);
        limits.SetEnabled(true);
        limits.Record(-25.0);
        QCOMPARE(began.count(), 3);
        QCOMPARE(limits.FailCount(), qint64(1));
    }

    // The loop's readings are judged with the range's offset and the losses applied.
    void readingsJudgedWithTheOffset() {
        TestSettingsHome home;
        const QString appName = QStringLiteral("Wattline");
        SettingsStore store(appName);
        LevelPresentation presentation(store);
        ReadingFeed feed;
        presentation.TallyLimits(feed);
        presentation.Limits().SetUpperDbm(-10.0);
        presentation.Limits().SetEnabled(true);
        feed.Publish(MeasuredReading(-15.0f, 2));
        QCOMPARE(presentation.Limits().LastVerdict(), LimitVerdict::Pass);
        QVERIFY(presentation.SetOffsetDb(2, 10.0));
        feed.Publish(MeasuredReading(-15.0f, 2));
        QCOMPARE(presentation.Limits().LastVerdict(), LimitVerdict::FailHigh);
        // Another range's offset is not this reading's.
        feed.Publish(MeasuredReading(-15.0f, 3));
        QCOMPARE(presentation.Limits().LastVerdict(), LimitVerdict::Pass);
        Reading failed = MeasuredReading(-15.0f, 2);
        failed.status = ReadingStatus::Failed;
        feed.Publish(failed);
        QCOMPARE(presentation.Limits().LastVerdict(), LimitVerdict::None);
        QCOMPARE(presentation.Limits().FailCount(), qint64(1));
    }
};

QTEST_GUILESS_MAIN(TestLevelLimits)
#include "test_level_limits.moc"
