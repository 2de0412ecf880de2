#include "measure/Acquisition.h"
#include "measure/LevelConversion.h"
#include "state/SettingKeys.h"
#include "support/FakeMainView.h"
#include "support/TestSettingsHome.h"

#include <QtTest>

#include <cmath>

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

    void historyMean_data() {
        QTest::addColumn<QList<float>>("counts");
        QTest::addColumn<float>("mean");
        QTest::newRow("nine equal") << QList<float>(9, 2519.0f) << 2519.0f;
        QTest::newRow("sum 22675")
            << QList<float>{2519, 2519, 2519, 2519, 2519, 2520, 2520, 2520, 2520} << 2519.0f;
        QTest::newRow("sum 22676")
            << QList<float>{2519, 2519, 2519, 2519, 2520, 2520, 2520, 2520, 2520} << 2520.0f;
        QTest::newRow("first pass of first run")
            << QList<float>{2000, 0, 0, 0, 0, 0, 0, 0, 0} << 222.0f;
    }
    void historyMean() {
        QFETCH(QList<float>, counts);
        QFETCH(float, mean);
        History history{};
        std::copy(counts.begin(), counts.end(), history.begin());
        QCOMPARE(HistoryMean(history), mean);
    }
};

QTEST_MAIN(TestLevelConversion)
#include "test_level_conversion.moc"
