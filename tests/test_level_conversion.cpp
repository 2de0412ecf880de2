#include "measure/Acquisition.h"
#include "measure/LevelConversion.h"
#include "measure/RangeLimits.h"
#include "state/SettingKeys.h"
#include "support/FakeMainView.h"
#include "support/TestSettingsHome.h"

#include <QtTest>

#include <cmath>

Q_DECLARE_METATYPE(RangeFlag)

namespace {

CalColumn DefaultColumn() {
    CalColumn table{};
    for (size_t k = 0; k < table.size(); ++k) {
        table[k] = static_cast<float>(200 + 40 * k);
    }
    return table;
}

} // namespace

class TestLevelConversion : public QObject {
    Q_OBJECT
private slots:
    // The worked examples: range 2's default quick points and the default file's column.
    void workedExamples_data() {
        QTest::addColumn<float>("count");
        QTest::addColumn<bool>("table");
        QTest::addColumn<bool>("defined");
        QTest::addColumn<float>("level");
        QTest::addColumn<QString>("display");
        QTest::newRow("quick -20") << 1716.0f << false << true << -20.0f << "-20.0dBm";
        QTest::newRow("quick +2") << 2600.0f << false << true << 2.0174346f << "2.0dBm";
        QTest::newRow("quick -40") << 913.0f << false << true << -40.0f << "-40.0dBm";
        QTest::newRow("quick count 0") << 0.0f << false << true << -62.73972f << "-62.7dBm";
        QTest::newRow("table exact") << 1000.0f << true << true << -60.0f << "-60.0dBm";
        QTest::newRow("table between") << 1010.0f << true << true << -59.75f << "-59.8dBm";
        QTest::newRow("table below entry 1") << 180.0f << true << true << -80.5f << "-80.5dBm";
        QTest::newRow("table past the end") << 4000.0f << true << true << 15.0f << "15.0dBm";
        QTest::newRow("table count 0") << 0.0f << true << false << 0.0f << "";
        QTest::newRow("table below entry 0") << 100.0f << true << true << -82.5f << "-82.5dBm";
        QTest::newRow("table equal entry 0") << 200.0f << true << true << -80.0f << "-80.0dBm";
        QTest::newRow("table equal entry 93") << 3920.0f << true << true << 13.0f << "13.0dBm";
    }
    void workedExamples() {
        QFETCH(float, count);
        QFETCH(bool, table);
        QFETCH(bool, defined);
        QFETCH(float, level);
        QFETCH(QString, display);
        const float countsPerDb = static_cast<float>((2519.0 - 913.0) / 40.0);
        const auto result = table ? TableRuleLevel(count, DefaultColumn())
                                  : QuickRuleLevel(count, 2519.0f, countsPerDb);
        QCOMPARE(result.has_value(), defined);
        if (defined) {
            QCOMPARE(*result, level);
            QCOMPARE(FormatLevel(*result), display);
        }
    }

    void tableThatDoesNotRise() {
        CalColumn table = DefaultColumn();
        table[10] = 5000.0f; // the first entry not below the count decides
        // Entry 10 (5000) stops the search: 140 / 4440 above -71 dBm.
        QVERIFY(std::fabs(*TableRuleLevel(700.0f, table) - (-70.96847f)) < 1e-4f);
    }

    void undefinedLevels_data() {
        QTest::addColumn<bool>("table");
        QTest::addColumn<float>("count");
        QTest::newRow("zero span, first segment") << true << 150.0f;
        QTest::newRow("zero span, last segment") << true << 4000.0f;
        QTest::newRow("zero slope") << false << 1000.0f;
    }
    void undefinedLevels() {
        QFETCH(bool, table);
        QFETCH(float, count);
        CalColumn column = DefaultColumn();
        column[0] = column[1];
        column[92] = column[93];
        const auto level = table ? TableRuleLevel(count, column) : QuickRuleLevel(count, 900, 0);
        QVERIFY(!level.has_value());
    }

    // An undefined level keeps the previous display and stored reading.
    void showLevelKeepsPreviousOnUndefined() {
        TestSettingsHome home;
        SharedState state;
        state.AppName = QStringLiteral("Wattline");
        SettingsStore store(state.AppName);
        FakeMainView view;
        state.ActiveZero = 2519.0f;
        state.CountsPerDb = 40.15f;
        ShowLevel(state, view, store, 1716.0f);
        QCOMPARE(view.level, QStringLiteral("-20.0dBm"));
        QCOMPARE(store.ReadSetting(SettingKeys::Reading, QString()), QStringLiteral("-20"));

        state.CountsPerDb = 0.0f;
        ShowLevel(state, view, store, 2000.0f);
        view.fullCalibration = 1;
        ShowLevel(state, view, store, 0.0f);
        QCOMPARE(view.level, QStringLiteral("-20.0dBm"));
        QCOMPARE(store.ReadSetting(SettingKeys::Reading, QString()), QStringLiteral("-20"));
    }

    void showLevelFollowsTheCheckBox() {
        TestSettingsHome home;
        SharedState state;
        state.AppName = QStringLiteral("Wattline");
        SettingsStore store(state.AppName);
        FakeMainView view;
        state.CalTable = DefaultColumn();
        state.ActiveZero = 2519.0f;
        state.CountsPerDb = 40.15f;
        view.fullCalibration = 1;
        ShowLevel(state, view, store, 1010.0f);
        QCOMPARE(view.level, QStringLiteral("-59.8dBm"));
        QCOMPARE(store.ReadSetting(SettingKeys::Reading, QString()), QStringLiteral("-59.75"));
        view.fullCalibration = 0;
        ShowLevel(state, view, store, 2600.0f);
        QCOMPARE(view.level, QStringLiteral("2.0dBm"));
        QCOMPARE(store.ReadSetting(SettingKeys::Reading, QString()), QStringLiteral("2.017435"));
    }

    // The mean of the counts read so far in the run, up to nine, to the nearest whole count.
    void historyMean_data() {
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<float>("mean");
        QTest::newRow("nine equal") << QList<int>(9, 2519) << 2519.0f;
        QTest::newRow("sum 22675")
            << QList<int>{2519, 2519, 2519, 2519, 2519, 2520, 2520, 2520, 2520} << 2519.0f;
        QTest::newRow("sum 22676")
            << QList<int>{2519, 2519, 2519, 2519, 2520, 2520, 2520, 2520, 2520} << 2520.0f;
        QTest::newRow("first count of a run is its own mean") << QList<int>{2000} << 2000.0f;
        QTest::newRow("two counts, half rounds up") << QList<int>{2000, 2001} << 2001.0f;
        QTest::newRow("three counts") << QList<int>{2000, 2001, 2001} << 2001.0f;
        QTest::newRow("a zero count is a count") << QList<int>{0, 9} << 5.0f;
        QTest::newRow("only the newest nine")
            << QList<int>{4000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000} << 1000.0f;
    }
    void historyMean() {
        QFETCH(QList<int>, counts);
        QFETCH(float, mean);
        CountHistory history;
        for (const int count : counts) {
            history.Add(static_cast<uint16_t>(count));
        }
        QCOMPARE(history.Size(), std::min<std::size_t>(counts.size(), CountHistory::Capacity));
        QCOMPARE(history.Mean(), std::optional<float>(mean));
        QCOMPARE(history[0], static_cast<float>(counts.last()));
    }

    void emptyHistoryHasNoMean() {
        CountHistory history;
        QVERIFY(!history.Mean());
        history.Add(1234);
        history.Clear();
        QVERIFY(!history.Mean());
    }

    // Over at full scale or above the calibration's top point, under below its bottom point.
    void rangeFlags_data() {
        QTest::addColumn<int>("rule");
        QTest::addColumn<float>("count");
        QTest::addColumn<RangeFlag>("flag");
        // Table: 200 at -80 dBm up to 3920 at +13 dBm; quick: 913 at -40 dBm, 2519 at 0 dBm.
        QTest::newRow("table, mid") << 1 << 2000.0f << RangeFlag::None;
        QTest::newRow("table, bottom point") << 1 << 200.0f << RangeFlag::None;
        QTest::newRow("table, below bottom") << 1 << 199.0f << RangeFlag::Under;
        QTest::newRow("table, zero count") << 1 << 0.0f << RangeFlag::Under;
        QTest::newRow("table, top point") << 1 << 3920.0f << RangeFlag::None;
        QTest::newRow("table, above top") << 1 << 3921.0f << RangeFlag::Over;
        QTest::newRow("table, full scale") << 1 << 4095.0f << RangeFlag::Over;
        QTest::newRow("quick, mid") << 0 << 1716.0f << RangeFlag::None;
        QTest::newRow("quick, -40 point") << 0 << 913.0f << RangeFlag::None;
        QTest::newRow("quick, below -40") << 0 << 912.0f << RangeFlag::Under;
        QTest::newRow("quick, 0 point") << 0 << 2519.0f << RangeFlag::None;
        QTest::newRow("quick, above 0") << 0 << 2520.0f << RangeFlag::Over;
        QTest::newRow("quick, full scale") << 0 << 4095.0f << RangeFlag::Over;
    }
    void rangeFlags() {
        QFETCH(int, rule);
        QFETCH(float, count);
        QFETCH(RangeFlag, flag);
        SharedState state;
        state.CalTable = DefaultColumn();
        state.ActiveZero = 2519.0f;
        state.ActiveMinus40 = 913.0f;
        state.CountsPerDb = 40.15f;
        QCOMPARE(RangeFlagOf(state, rule, count), flag);
    }
};

QTEST_MAIN(TestLevelConversion)
#include "test_level_conversion.moc"
