#include "state/SettingKeys.h"
#include "support/CalPaths.h"
#include "support/WindowBench.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QtTest>

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void layoutInTwips_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("twips");
        QTest::newRow("shpOK") << "shpOK"
                               << "" << QRect(180, 30, 285, 285);
        QTest::newRow("lblStatus") << "lblStatus"
                                   << "OK" << QRect(660, 90, 3405, 495);
        QTest::newRow("Frame3") << "Frame3"
                                << "" << QRect(60, 600, 4065, 2775);
        QTest::newRow("Label2") << "Label2"
                                << "Reading" << QRect(1680, 270, 825, 285);
        QTest::newRow("cmdContinuous") << "cmdContinuous"
                                       << "Start" << QRect(180, 510, 1185, 315);
        QTest::newRow("lblContinuous") << "lblContinuous"
                                       << "0" << QRect(1620, 540, 675, 255);
        QTest::newRow("lblPerSecond") << "lblPerSecond"
                                      << "0" << QRect(2400, 540, 555, 285);
        QTest::newRow("Label3") << "Label3"
                                << "Per sec" << QRect(3060, 540, 585, 345);
        QTest::newRow("cmdStop") << "cmdStop"
                                 << "Stop" << QRect(180, 930, 1185, 315);
        QTest::newRow("lblDBM") << "lblDBM"
                                << "" << QRect(1680, 1050, 1815, 465);
        QTest::newRow("cmdOpen") << "cmdOpen"
                                 << "Re-connect" << QRect(180, 1350, 1185, 315);
        QTest::newRow("chkFullCalibration")
            << "chkFullCalibration"
            << "Use a full calibration file" << QRect(210, 1830, 3015, 255);
        QTest::newRow("lblFilename") << "lblFilename"
                                     << "<default>" << QRect(90, 2190, 3885, 495);
        QTest::newRow("Frame2") << "Frame2"
                                << "Select frequency range" << QRect(60, 3480, 4065, 1155);
        QTest::newRow("cmdRange1") << "cmdRange1"
                                   << "Range 1" << QRect(90, 300, 915, 315);
        QTest::newRow("cmdRange2") << "cmdRange2"
                                   << "Range 2" << QRect(1080, 300, 915, 315);
        QTest::newRow("cmdRange3") << "cmdRange3"
                                   << "Range 3" << QRect(2070, 300, 915, 315);
        QTest::newRow("cmdRange4") << "cmdRange4"
                                   << "Range 4" << QRect(3060, 300, 915, 315);
        QTest::newRow("lblFrequency") << "lblFrequency"
                                      << "Frequency" << QRect(90, 750, 840, 255);
        QTest::newRow("txtFrequency") << "txtFrequency"
                                      << "1 GHz" << QRect(960, 705, 1050, 315);
        QTest::newRow("lblFrequencyCalibration") << "lblFrequencyCalibration"
                                                 << "Range tables" << QRect(2070, 750, 1905, 255);
    }
    void layoutInTwips() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QRect, twips);
        WindowBench b;
        auto* widget = b.form.findChild<QWidget*>(name);
        QVERIFY(widget != nullptr);
        QCOMPARE(widget->geometry(),
                 QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            shown = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            shown = button->text();
        } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
            shown = box->title();
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            shown = edit->text();
        }
        QCOMPARE(shown, WithCalPaths(text));
    }

    void windowAndMenus() {
        WindowBench b;
        QCOMPARE(b.form.windowTitle(), QStringLiteral("Wattline V2"));
        QCOMPARE(b.form.centralWidget()->size(), QSize(4170 / 15, 4695 / 15));
        QVERIFY(!b.form.windowIcon().isNull());
        QStringList captions;
        for (QAction* menu : b.form.menuBar()->actions()) {
            captions << menu->text();
            for (QAction* item : menu->menu()->actions()) {
                captions << item->text();
            }
        }
        QCOMPARE(captions,
                 (QStringList{"&File", "&Log readings\u2026", "Open &frequency calibration\u2026",
                              "&Import a range calibration as frequency calibration\u2026",
                              "Use &range calibration tables", "E&xit", "&Tools",
                              "&Quick Calibration of meter", "&Full Calibration of meter",
                              "&Automatic calibration\u2026", "&Bench\u2026",
                              "&Losses in front of the sensor\u2026", "&Help", "&User guide",
                              "&About Wattline"}));
        auto* dbm = b.Label("lblDBM");
        QCOMPARE(dbm->font().family(), QStringLiteral("Arial"));
        QCOMPARE(dbm->font().pointSize(), 18);
        QVERIFY(dbm->alignment() & Qt::AlignRight);
    }

    void startUpEndsGreenWithRange2() {
        WindowBench b;
        QCOMPARE(b.Label("lblStatus")->text(), QStringLiteral("OK"));
        QVERIFY(b.state.DeviceOpen);
        QCOMPARE(b.Button("cmdRange2")->palette().color(QPalette::Button), QColor(0, 255, 0));
        QVERIFY(b.Button("cmdRange1")->palette().color(QPalette::Button) != QColor(0, 255, 0));
        QCOMPARE(b.Stored(SettingKeys::Active), QStringLiteral("N"));
    }

    void checkBoxIsStored() {
        WindowBench b;
        auto* box = b.form.findChild<QCheckBox*>(QStringLiteral("chkFullCalibration"));
        box->click();
        QCOMPARE(b.Stored(SettingKeys::FullCalibration), QStringLiteral("1"));
        QCOMPARE(b.form.FullCalibrationState(), 1);
        box->click();
        QCOMPARE(b.Stored(SettingKeys::FullCalibration), QStringLiteral("0"));
    }

    void reconnectReconnects() {
        WindowBench b;
        b.sim.Devices().SetModuleAttached(false);
        b.Click("cmdOpen");
        QCOMPARE(b.Label("lblStatus")->text(),
                 QStringLiteral("No FTDI devices found. Please connect the meter and re-try"));
        b.sim.Devices().SetModuleAttached(true);
        b.Click("cmdOpen");
        QCOMPARE(b.Label("lblStatus")->text(), QStringLiteral("OK"));
    }

    void shutDown_data() {
        QTest::addColumn<QString>("meter");
        QTest::addColumn<int>("closes");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("open meter") << "open" << 1 << "OK" << QStringList{};
        QTest::newRow("no meter") << "none" << 0
                                  << "No FTDI devices found. Please connect the meter and re-try"
                                  << QStringList{};
        QTest::newRow("close fails")
            << "close fails" << 1 << "Close device failed in procedure Form Unload."
            << QStringList{"FT_Close - General IO Error"};
    }
    void shutDown() {
        QFETCH(QString, meter);
        QFETCH(int, closes);
        QFETCH(QString, status);
        QFETCH(QStringList, messages);
        WindowBench b([&meter](SimulatedD2xx& sim) {
            if (meter == "none") {
                sim.Devices().SetDescriptions({});
            }
        });
        if (meter == "close fails") {
            b.sim.Faults().FailNextCall(SimFunction::Close, FT_IO_ERROR);
        }
        b.form.show();
        b.sim.Trace().Clear();
        b.prompts.shown.clear();
        QSignalSpy closed(&b.form, &MainWindow::closed);
        const int passesBefore = b.pump.passes;
        // A second close during the shut-down wait changes nothing.
        b.pump.onPass = [&b](int) { b.form.close(); };
        QVERIFY(b.form.close());
        QCOMPARE(closed.count(), 1);
        // 500 ms on a counter that moves a millisecond a read.
        QCOMPARE(b.pump.passes - passesBefore, 500);
        QCOMPARE(int(b.sim.Trace().CountOf(SimFunction::Close)), closes);
        QCOMPARE(b.Label("lblStatus")->text(), status);
        QCOMPARE(b.prompts.texts(), messages);
        QCOMPARE(b.Stored(SettingKeys::Active), QStringLiteral("N"));
        QVERIFY(b.state.StopRequested);
        if (meter == "close fails") {
            QVERIFY(!b.state.DeviceOpen);
        }
    }

    void exitMenuRunsTheShutDown() {
        WindowBench b;
        b.form.show();
        QSignalSpy closed(&b.form, &MainWindow::closed);
        b.form.findChild<QAction*>(QStringLiteral("mnuExit"))->trigger();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!b.form.isVisible());
        QCOMPARE(b.sim.Trace().CountOf(SimFunction::Close), size_t(1));
        QCOMPARE(b.Stored(SettingKeys::Active), QStringLiteral("N"));
    }

    // Start pressed during the shut-down wait begins no run, and the shut-down completes.
    void startDuringTheShutDownWait() {
        WindowBench b;
        b.form.show();
        const int conversions = b.sim.Adc().Conversions();
        b.pump.onPass = [&b](int pass) {
            if (pass == 1) {
                b.Click("cmdContinuous");
            } else if (pass == 2000) {
                b.Click("cmdStop");
            }
        };
        QSignalSpy closed(&b.form, &MainWindow::closed);
        QVERIFY(b.form.close());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(b.sim.Adc().Conversions(), conversions);
        QCOMPARE(b.sim.Trace().CountOf(SimFunction::Close), size_t(1));
        QCOMPARE(b.Stored(SettingKeys::Active), QStringLiteral("N"));
    }

    // A "Cal 0dB" measurement from the menu during a run ends the run once the dialog closes.
    void quickCalibrationDuringARunEndsIt() {
        WindowBench b;
        b.form.show();
        int measuredAt = 0;
        b.pump.onPass = [&b, &measuredAt](int pass) {
            if (pass == 3) {
                QTimer::singleShot(0, [&b, &measuredAt] {
                    QWidget* dialog = QApplication::activeModalWidget();
                    QVERIFY(dialog != nullptr);
                    QTest::mouseClick(dialog->findChild<QPushButton*>("cmdCal0dBRange2"),
                                      Qt::LeftButton);
                    measuredAt = b.pump.passes;
                    QTest::mouseClick(dialog->findChild<QPushButton*>("CancelButton"),
                                      Qt::LeftButton);
                });
                b.form.findChild<QAction*>(QStringLiteral("mnuCalibrate"))->trigger();
            } else if (pass == 1000) {
                b.Click("cmdStop");
            }
        };
        b.Click("cmdContinuous");
        QVERIFY(measuredAt > 0);
        // The run ended on its first check after the dialog closed.
        QCOMPARE(b.pump.passes, measuredAt);
        QCOMPARE(b.Stored(SettingKeys::Active), QStringLiteral("N"));
    }

    // The file label shows the current file once the editor has closed.
    void fileLabelAfterTheEditorCloses() {
        WindowBench b;
        b.form.show();
        QTimer::singleShot(0, [&b] {
            QWidget* editor = QApplication::activeModalWidget();
            QVERIFY(editor != nullptr);
            b.state.CalFileName = QStringLiteral("bench.cal");
            editor->close();
        });
        b.form.findChild<QAction*>(QStringLiteral("mnuFullCalibrate"))->trigger();
        QCOMPARE(b.Label("lblFilename")->text(), QStringLiteral("bench.cal"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
