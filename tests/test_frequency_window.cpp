#include "calibration/FrequencyText.h"
#include "calibration/GridFile.h"
#include "sim/DetectorLaw.h"
#include "state/SettingKeys.h"
#include "support/CalPaths.h"
#include "support/TestFiles.h"
#include "support/WindowBench.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// The window on the simulated meter, with the starter Default.cal in place, whose input follows the
// program's frequency as the program's own glue makes it.
struct FrequencyBench {
    // `stored` shapes the choice and the store before the window loads.
    explicit FrequencyBench(
        const std::function<void(FrequencyChoice&, SettingsStore&)>& stored = {})
        : window([this, stored](SimulatedD2xx& sim) {
              if (!PlaceDefaultCal()) {
                  qFatal("cannot place Default.cal");
              }
              FrequencyChoice& choice = window.form.Measuring().Frequency();
              QObject::connect(&choice, &FrequencyChoice::frequencyChanged,
                               [&sim](double hz) { sim.Rf().SetFrequencyHz(hz); });
              if (stored) {
                  // The store's file is named for the program, as start-up names it.
                  window.state.AppName = QStringLiteral("Wattline");
                  stored(choice, window.store);
              }
          }) {}

    QLineEdit* Box() { return window.form.findChild<QLineEdit*>(QStringLiteral("txtFrequency")); }
    // The calibration named beside the frequency box, whole (the label may shorten it to fit).
    QString Calibration() {
        QLabel* label = window.Label("lblFrequencyCalibration");
        const QString shown = label->text();
        if (label->fontMetrics().horizontalAdvance(shown) > label->width()) {
            return QStringLiteral("text wider than its label: ") + shown;
        }
        return label->toolTip().section(QLatin1Char('\n'), 0, 0);
    }
    QAction* Action(const char* name) {
        return window.form.findChild<QAction*>(QString::fromLatin1(name));
    }
    void Type(const QString& text) {
        Box()->selectAll();
        QTest::keyClicks(Box(), text);
        QTest::keyClick(Box(), Qt::Key_Return);
    }
    // The level lblDBM shows after a few readings.
    QString Level() {
        for (int pass = 0; pass < 3; ++pass) {
            window.form.Measuring().Pass();
        }
        return window.Label("lblDBM")->text();
    }
    FrequencyChoice& Choice() { return window.form.Measuring().Frequency(); }

    WindowBench window;
};

const QString BuiltInGrid = QString::fromLatin1(DetectorLaw::GridPath);

// A copy of the simulated meter's grid as a user's file.
QString UserGrid(const QTemporaryDir& dir, const QByteArray& replaced = {},
                 const QByteArray& by = {}) {
    QByteArray text = FileBytes(BuiltInGrid);
    if (!replaced.isEmpty()) {
        text.replace(replaced, by);
    }
    const QString path = dir.filePath(QStringLiteral("bench.fcal"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

} // namespace

// The main window's frequency box and its frequency calibration.
class TestFrequencyWindow : public QObject {
    Q_OBJECT
private slots:
    void typedFrequencies_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("hz");
        QTest::addColumn<QString>("shown");
        QTest::newRow("433M") << "433M" << 433e6 << "433 MHz";
        QTest::newRow("1.296 GHz") << "1.296 GHz" << 1.296e9 << "1.296 GHz";
        QTest::newRow("plain hertz") << "145000000" << 145e6 << "145 MHz";
        QTest::newRow("exponent") << "2.4e9" << 2.4e9 << "2.4 GHz";
        QTest::newRow("kHz") << "500 kHz" << 500e3 << "500 kHz";
    }
    void typedFrequencies() {
        QFETCH(QString, typed);
        QFETCH(double, hz);
        QFETCH(QString, shown);
        FrequencyBench b;
        b.Type(typed);
        QCOMPARE(b.window.state.FrequencyHz, hz);
        QCOMPARE(b.window.sim.Rf().FrequencyHz(), hz);
        QCOMPARE(b.Box()->text(), shown);
        QCOMPARE(b.window.Stored(SettingKeys::FrequencyHz), FrequencyToText(hz));
        QVERIFY(b.window.prompts.shown.isEmpty());
    }

    void refusedFrequencies_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("below 1 kHz") << "10";
        QTest::newRow("above 100 GHz") << "200G";
        QTest::newRow("a word") << "UHF";
        QTest::newRow("comma as decimal point") << "1,296 GHz";
    }
    void refusedFrequencies() {
        QFETCH(QString, typed);
        FrequencyBench b;
        b.Type(QStringLiteral("433M"));
        b.Type(typed);
        QCOMPARE(b.window.state.FrequencyHz, 433e6);
        QCOMPARE(b.Box()->text(), QStringLiteral("433 MHz"));
        QCOMPARE(b.window.Stored(SettingKeys::FrequencyHz), QStringLiteral("433000000"));
        QCOMPARE(b.window.prompts.texts(),
                 QStringList{QStringLiteral("\"%1\" is not a frequency from 1 kHz to 100 GHz. "
                                            "Type one such as 433M, 1.296 GHz or 145000000.")
                                 .arg(typed)});
    }

    // A change from elsewhere (the SCPI server) shows in the box.
    void boxFollowsTheChoice() {
        FrequencyBench b;
        QVERIFY(b.Choice().SetFrequencyHz(50e6));
        QCOMPARE(b.Box()->text(), QStringLiteral("50 MHz"));
    }

    // Opened from the File menu, a grid names itself in the window, is stored, and reads the
    // simulated meter where the range table does not; the menu goes back to the range tables.
    // File > Import a range calibration: the starter file's four ranges at four frequencies
    // become a frequency calibration saved where the user says, and in use at once. Two ranges at
    // one frequency are refused in the dialog, which stays open to put it right.
    void importARangeCalibration() {
        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("imported"));
        FrequencyBench b;
        b.window.prompts.files.push_back(DefaultCalPath());
        b.window.prompts.files.push_back(saved);
        QString refusal;
        QTimer::singleShot(0, [&refusal] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            const QStringList typed{QStringLiteral("145M"), QStringLiteral("1G"),
                                    QStringLiteral("1000 MHz"), QStringLiteral("2.4G")};
            for (int range = 1; range <= 4; ++range) {
                dialog->findChild<QLineEdit*>(QStringLiteral("txtImportRange%1").arg(range))
                    ->setText(typed[range - 1]);
            }
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            buttons->button(QDialogButtonBox::Ok)->click();
            QVERIFY(dialog->isVisible());
            refusal = dialog->findChild<QLabel*>(QStringLiteral("lblImportProblem"))->text();
            dialog->findChild<QLineEdit*>(QStringLiteral("txtImportRange3"))
                ->setText(QStringLiteral("433M"));
            buttons->button(QDialogButtonBox::Ok)->click();
        });
        b.Action("mnuImportRangeCalibration")->trigger();
        QCOMPARE(refusal, QStringLiteral("Ranges 2 and 3 are both at 1 GHz: each range needs a "
                                         "frequency of its own."));
        QVERIFY(b.window.prompts.shown.isEmpty());
        const GridRead read = ReadGridFile(saved + QStringLiteral(".fcal"));
        QVERIFY2(read.grid.has_value(), qPrintable(read.error));
        QCOMPARE(read.grid->frequencies.size(), std::size_t(4));
        QCOMPARE(read.grid->frequencies[1].frequencyHz, 433e6);
        QCOMPARE(b.Calibration(), QStringLiteral("imported.fcal"));
        QCOMPARE(b.window.Stored(SettingKeys::FrequencyCalibration),
                 saved + QStringLiteral(".fcal"));
        // The starter file agrees with the simulated detector at 1 GHz.
        b.Type(QStringLiteral("1G"));
        QCOMPARE(b.Level(), QStringLiteral("-20.0dBm"));
    }

    void openAndLeaveAGrid() {
        QTemporaryDir dir;
        const QString path = UserGrid(dir);
        FrequencyBench b;
        b.window.form.SetFullCalibrationState(1);
        b.Type(QStringLiteral("100M"));
        QCOMPARE(b.Level(), QStringLiteral("-21.4dBm"));
        QVERIFY(!b.Action("mnuRangeTables")->isEnabled());

        b.window.prompts.files.push_back(path);
        b.Action("mnuOpenFrequencyCalibration")->trigger();
        QCOMPARE(b.Calibration(), QStringLiteral("bench.fcal"));
        QCOMPARE(b.window.Label("lblFrequencyCalibration")->toolTip(),
                 QStringLiteral("bench.fcal\n") + path);
        QCOMPARE(b.window.Stored(SettingKeys::FrequencyCalibration), path);
        QVERIFY(b.Action("mnuRangeTables")->isEnabled());
        QCOMPARE(b.Level(), QStringLiteral("-20.0dBm"));

        b.Action("mnuRangeTables")->trigger();
        QCOMPARE(b.Calibration(), QStringLiteral("Range tables"));
        QCOMPARE(b.window.Stored(SettingKeys::FrequencyCalibration), QString());
        QVERIFY(!b.Action("mnuRangeTables")->isEnabled());
        QCOMPARE(b.Level(), QStringLiteral("-21.4dBm"));
    }

    void brokenGridIsReportedAndNotUsed() {
        QTemporaryDir dir;
        const QString path = UserGrid(dir, "100000000,-20,", "100000000,-20,x");
        FrequencyBench b;
        b.window.prompts.files.push_back(path);
        b.Action("mnuOpenFrequencyCalibration")->trigger();
        QCOMPARE(b.window.prompts.shown.size(), 1);
        QCOMPARE(b.window.prompts.shown[0].icon, PromptIcon::Warning);
        QVERIFY2(b.window.prompts.shown[0].text.contains(path + QStringLiteral(", line ")) &&
                     b.window.prompts.shown[0].text.contains(
                         QStringLiteral("the count \"x2546\" is not a number")),
                 qPrintable(b.window.prompts.shown[0].text));
        QCOMPARE(b.Calibration(), QStringLiteral("Range tables"));
        QCOMPARE(b.window.Stored(SettingKeys::FrequencyCalibration), QStringLiteral("absent"));
    }

    // What start-up makes of the stored frequency and calibration.
    void startUp_data() {
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QString>("calibration");
        QTest::addColumn<QString>("shownFrequency");
        QTest::addColumn<QString>("shownCalibration");
        QTest::addColumn<bool>("message");
        QTest::addColumn<bool>("simulated");
        const QString tables = QStringLiteral("Range tables");
        QTest::newRow("nothing stored") << ""
                                        << ""
                                        << "1 GHz" << tables << false << false;
        QTest::newRow("a frequency and a grid") << "433920000"
                                                << "<grid>"
                                                << "433.92 MHz"
                                                << "bench.fcal" << false << false;
        QTest::newRow("range tables chosen") << "1296000000"
                                             << "<none>"
                                             << "1.296 GHz" << tables << false << false;
        QTest::newRow("a grid that has gone") << ""
                                              << "<gone>"
                                              << "1 GHz" << tables << true << false;
        QTest::newRow("simulated, nothing stored")
            << ""
            << ""
            << "1 GHz"
            << "simulated-detector.fcal (built in)" << false << true;
        QTest::newRow("simulated, range tables chosen") << ""
                                                        << "<none>"
                                                        << "1 GHz" << tables << false << true;
        QTest::newRow("simulated, a grid chosen") << ""
                                                  << "<grid>"
                                                  << "1 GHz"
                                                  << "bench.fcal" << false << true;
    }
    void startUp() {
        QFETCH(QString, frequency);
        QFETCH(QString, calibration);
        QFETCH(QString, shownFrequency);
        QFETCH(QString, shownCalibration);
        QFETCH(bool, message);
        QFETCH(bool, simulated);
        QTemporaryDir dir;
        const QString grid = UserGrid(dir);
        const QString gone = dir.filePath(QStringLiteral("gone.fcal"));
        FrequencyBench b([&](FrequencyChoice& choice, SettingsStore& store) {
            if (simulated) {
                choice.SetDefaultGrid(BuiltInGrid);
            }
            if (!frequency.isEmpty()) {
                store.WriteSetting(SettingKeys::FrequencyHz, frequency);
            }
            if (calibration == QStringLiteral("<grid>")) {
                store.WriteSetting(SettingKeys::FrequencyCalibration, grid);
            } else if (calibration == QStringLiteral("<none>")) {
                store.WriteSetting(SettingKeys::FrequencyCalibration, QString());
            } else if (calibration == QStringLiteral("<gone>")) {
                store.WriteSetting(SettingKeys::FrequencyCalibration, gone);
            }
        });
        QCOMPARE(b.Box()->text(), shownFrequency);
        QCOMPARE(b.Calibration(), shownCalibration);
        QCOMPARE(b.window.sim.Rf().FrequencyHz(), b.window.state.FrequencyHz);
        QCOMPARE(b.window.prompts.shown.size(), message ? 1 : 0);
        if (message) {
            QVERIFY(b.window.prompts.shown[0].text.contains(gone));
            // The choice is kept for when the file is back.
            QCOMPARE(b.window.Stored(SettingKeys::FrequencyCalibration), gone);
        }
    }

    // Outside the grid's frequencies the level is shown and the status says so.
    void outsideTheGridIsShown() {
        FrequencyBench b;
        QVERIFY(b.Choice().OpenGrid(BuiltInGrid, false).isEmpty());
        b.Type(QStringLiteral("10G"));
        QCOMPARE(b.Level(), QStringLiteral("-20.0dBm"));
        QCOMPARE(b.window.Label("lblStatus")->text(),
                 QStringLiteral("Outside the frequency calibration"));
    }
};

QTEST_MAIN(TestFrequencyWindow)
#include "test_frequency_window.moc"
