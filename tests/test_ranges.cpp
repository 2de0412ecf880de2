#include "calibration/CalFile.h"
#include "calibration/RangePress.h"
#include "measure/RangeSelection.h"
#include "state/SettingKeys.h"
#include "state/SettingsStore.h"
#include "support/FakeMainView.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"
#include "support/TestSettingsHome.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

QStringList Captions(const FakeMainView& view) {
    return QStringList(view.captions.begin(), view.captions.end());
}

const QStringList DefaultNames{"Range 1", "Range 2", "Range 3", "Range 4"};
const QStringList OtherNames{"HF", "VHF", "UHF", "SHF"};

// The main window after a start on the default quick pairs, with "LastOpened" set.
struct Window {
    SharedState state;
    SettingsStore store{state.AppName};
    FakeMainView view;
    ScriptedPrompts prompts;

    explicit Window(const QString& lastOpened) {
        state.AppName = QStringLiteral("Wattline");
        state.ZeroCounts = {0.0f, 2556.0f, 2519.0f, 2501.0f, 2501.0f};
        state.Minus40Counts = {0.0f, 915.0f, 913.0f, 872.0f, 872.0f};
        state.CalTable.fill(-1.0f);
        view.captions.fill(QStringLiteral("unset"));
        store.WriteSetting(SettingKeys::LastOpened, lastOpened);
    }
    void Press(int range) { PressRange(range, state, store, view, prompts); }
};

} // namespace

class TestRanges : public QObject {
    Q_OBJECT
private slots:
    void applyQuickRange_data() {
        QTest::addColumn<int>("range");
        QTest::addColumn<float>("zero");
        QTest::addColumn<float>("minus40");
        QTest::addColumn<float>("countsPerDb");
        QTest::newRow("range 1") << 1 << 2556.0f << 915.0f << 41.025f;
        QTest::newRow("range 2") << 2 << 2519.0f << 913.0f << 40.15f;
        QTest::newRow("range 3") << 3 << 2501.0f << 872.0f << 40.725f;
        QTest::newRow("equal counts") << 4 << 1000.0f << 1000.0f << 0.0f;
        QTest::newRow("reversed counts") << 4 << 900.0f << 1000.0f << -2.5f;
    }
    void applyQuickRange() {
        QFETCH(int, range);
        QFETCH(float, zero);
        QFETCH(float, minus40);
        QFETCH(float, countsPerDb);
        SharedState state;
        state.ZeroCounts.fill(1.0f);
        state.Minus40Counts.fill(1.0f);
        state.ZeroCounts.at(range) = zero;
        state.Minus40Counts.at(range) = minus40;
        state.CalTable.fill(7.0f);
        FakeMainView view;
        view.fileLabel = QStringLiteral("label");

        ApplyQuickRange(range, state, view);

        QCOMPARE(state.ActiveZero, zero);
        QCOMPARE(state.ActiveMinus40, minus40);
        // The slope is the nearest single to the exact quotient.
        QCOMPARE(state.CountsPerDb, static_cast<float>((double(zero) - double(minus40)) / 40.0));
        QCOMPARE(state.CountsPerDb, countsPerDb);
        QCOMPARE(view.selectedRange, range);
        QCOMPARE(Captions(view), DefaultNames);
        QCOMPARE(view.fileLabel, QStringLiteral("label"));
        QCOMPARE(state.CalTable.at(0), 7.0f);
    }

    void range3OnTheDefaultFile() {
        TestSettingsHome home;
        QVERIFY(QFile::copy(Fixture(QStringLiteral("default.cal")), QStringLiteral("Default.cal")));
        Window window(QStringLiteral("Default.cal"));

        window.Press(3);

        QCOMPARE(window.state.ActiveZero, 2501.0f);
        QCOMPARE(window.state.ActiveMinus40, 872.0f);
        QCOMPARE(window.state.CountsPerDb, 40.725f);
        QCOMPARE(window.view.selectedRange, 3);
        QCOMPARE(Captions(window.view), DefaultNames);
        for (int k = 0; k < CalRowCount; ++k) {
            QCOMPARE(window.state.CalTable.at(k), static_cast<float>(200 + 40 * k));
        }
        QCOMPARE(window.state.CalFileName, QStringLiteral("Default.cal"));
        QVERIFY(window.view.fileLabel.isEmpty());
        QVERIFY(window.prompts.shown.isEmpty());
    }

    void headerNamesBecomeCaptions_data() {
        QTest::addColumn<int>("range");
        for (int n = 1; n <= 4; ++n) {
            QTest::addRow("range %d", n) << n;
        }
    }
    void headerNamesBecomeCaptions() {
        QFETCH(int, range);
        TestSettingsHome home;
        Window window(Fixture(QStringLiteral("other_names.cal")));

        window.Press(range);

        QCOMPARE(Captions(window.view), OtherNames);
        QCOMPARE(window.view.selectedRange, range);
        // Column n of other_names.cal holds 200 + 40k + n.
        for (int k = 0; k < CalRowCount; ++k) {
            QCOMPARE(window.state.CalTable.at(k), static_cast<float>(200 + 40 * k + range));
        }
        QVERIFY(window.prompts.shown.isEmpty());
    }

    void pressReadsTheFileLastOpenedNamesNow() {
        TestSettingsHome home;
        QVERIFY(QFile::copy(Fixture(QStringLiteral("default.cal")), QStringLiteral("Default.cal")));
        Window window(QStringLiteral("Default.cal"));
        window.Press(2);
        QCOMPARE(Captions(window.view), DefaultNames);

        window.store.WriteSetting(SettingKeys::LastOpened,
                                  Fixture(QStringLiteral("other_names.cal")));
        window.Press(2);

        QCOMPARE(Captions(window.view), OtherNames);
        QCOMPARE(window.state.CalTable.at(80), 3402.0f);
        QCOMPARE(window.state.CalFileName, Fixture(QStringLiteral("other_names.cal")));
        QVERIFY(window.prompts.shown.isEmpty());
    }

    void failedPressKeepsCaptionsAndTable_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("range");
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << "missing.cal" << 1 << "could not be opened"
                                      << "No such file or directory";
        QTest::newRow("50 data rows") << "fifty_rows.cal" << 4 << "Error reading"
                                      << "the file ends after 50 of its 94 data rows";
        QTest::newRow("abc in the pressed column")
            << "abc_in_column3.cal" << 3 << "Error reading"
            << "the count \"abc\" of range 3 at -70 dBm (data row 11) is not a number";
        QTest::newRow("three header names") << "three_names.cal" << 2 << "Error reading"
                                            << "the file ends after 93 of its 94 data rows";
        QTest::newRow("empty file") << "empty.cal" << 2 << "Error reading"
                                    << "the file ends before the four range names of its header";
    }
    void failedPressKeepsCaptionsAndTable() {
        QFETCH(QString, file);
        QFETCH(int, range);
        QFETCH(QString, opening);
        QFETCH(QString, reason);
        TestSettingsHome home;
        Window window(Fixture(QStringLiteral("other_names.cal")));
        window.Press(1);
        const QStringList captionsBefore = Captions(window.view);
        const auto tableBefore = window.state.CalTable;
        QCOMPARE(captionsBefore, OtherNames);

        window.store.WriteSetting(SettingKeys::LastOpened, Fixture(file));
        window.Press(range);

        QCOMPARE(Captions(window.view), captionsBefore);
        QCOMPARE(window.state.CalTable, tableBefore);
        QCOMPARE(window.state.ActiveZero, window.state.ZeroCounts.at(range));
        QCOMPARE(window.view.selectedRange, range);
        QCOMPARE(window.state.CalFileName, Fixture(file));
        QCOMPARE(window.prompts.shown.size(), 1);
        const QString text = window.prompts.shown.at(0).text;
        QVERIFY2(text.contains(QFileInfo(Fixture(file)).absoluteFilePath()), qPrintable(text));
        QVERIFY2(text.contains(opening), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("(") + reason + QStringLiteral(").")),
                 qPrintable(text));
        QCOMPARE(window.prompts.shown.at(0).buttons, PromptButtons::Ok);
    }
};

QTEST_GUILESS_MAIN(TestRanges)
#include "test_ranges.moc"
