#include "measure/LevelConversion.h"
#include "state/SettingKeys.h"
#include "support/WindowBench.h"

#include <QtTest>

// The measuring loop behind Start, with handlers run between two readings as a user would.
class TestAcquisition : public QObject {
    Q_OBJECT
private slots:
    void startWithoutMeterDoesNothing() {
        WindowBench b([](SimulatedD2xx& sim) { sim.Devices().SetDescriptions({}); });
        b.store.WriteSetting(SettingKeys::Active, QStringLiteral("kept"));
        b.Click("cmdContinuous");
        QCOMPARE(b.Stored(SettingKeys::Active), QStringLiteral("kept"));
        QCOMPARE(b.pump.passes, 0);
        QVERIFY(!b.form.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
    }

    void stopWhileIdle() {
        WindowBench b;
        b.store.WriteSetting(SettingKeys::Active, QStringLiteral("Y"));
        b.Click("cmdStop");
        QCOMPARE(b.Stored(SettingKeys::Active), QStringLiteral("N"));
        QVERIFY(b.state.StopRequested);
    }

    void firstPassOfFirstRun() {
        WindowBench b;
        b.sim.Rf().QueueCounts({2000});
        QString activeDuringRun;
        b.pump.onPass = [&b, &activeDuringRun](int) {
            activeDuringRun = b.Stored(SettingKeys::Active);
            b.Click("cmdStop");
        };
        b.Click("cmdContinuous");
        QCOMPARE(b.pump.passes, 1);
        QCOMPARE(activeDuringRun, QStringLiteral("Y"));
        QCOMPARE(b.Label("lblContinuous")->text(), QStringLiteral("2000"));
        // The mean of 2000 and eight empty slots is 222.
        QCOMPARE(b.Label("lblDBM")->text(),
                 FormatLevel(*QuickRuleLevel(222.0f, b.state.ActiveZero, b.state.CountsPerDb)));
        QCOMPARE(b.Stored(SettingKeys::Active), QStringLiteral("N"));
        QCOMPARE(b.form.Measuring().ReadingCount(), 1);
        QCOMPARE(b.form.Measuring().ReadingHistory()[0], 2000.0f);
    }

    void failingReadingEndsTheRunAfterItsPass() {
        WindowBench b;
        b.sim.Rf().QueueCounts({1500, 1600});
        // Three queue-status calls a reading: the third reading's poll fails, before read-out.
        b.sim.Faults().Clear();
        b.prompts.shown.clear();
        b.sim.Faults().FailCall(SimFunction::GetQueueStatus, 2 * 3 + 2, FT_IO_ERROR);
        b.Click("cmdContinuous");
        // Third pass: its start check fails; the pass still completes with the last count.
        QCOMPARE(b.pump.passes, 3);
        QCOMPARE(b.form.Measuring().ReadingCount(), 3);
        QCOMPARE(b.form.Measuring().ReadingHistory()[0], b.form.Measuring().ReadingHistory()[1]);
        QCOMPARE(b.Stored(SettingKeys::Active), QStringLiteral("N"));
        QCOMPARE(b.prompts.texts(), QStringList{"FT_GetQueueStatus - General IO Error"});
        // The rate tick goes on until Stop.
        QVERIFY(b.form.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
    }

    void zeroCountEndsTheRun() {
        WindowBench b;
        b.sim.Rf().QueueCounts({2519, 0});
        b.Click("cmdContinuous");
        QCOMPARE(b.pump.passes, 2);
        QCOMPARE(b.Label("lblContinuous")->text(), QStringLiteral("0"));
        QCOMPARE(b.Label("lblStatus")->text(),
                 QStringLiteral("No reading received - please check the ADC power is turned on."));
    }

    // A second Start between two readings runs inside the first, sharing the history; one Stop
    // ends both, and each writes "N" as it ends.
    void secondStartSharesTheHistory() {
        WindowBench b;
        std::vector<int> counts;
        for (int i = 1; i <= 10; ++i) {
            counts.push_back(1000 + i);
        }
        b.sim.Rf().QueueCounts(counts);
        b.pump.onPass = [&b](int pass) {
            if (pass == 2) {
                b.Click("cmdContinuous");
            } else if (pass == 5) {
                b.Click("cmdStop");
            }
        };
        QStringList activeWrites;
        QObject::connect(&b.store, &SettingsStore::written,
                         [&activeWrites](const QString& key, const QString& text) {
                             if (key == SettingKeys::Active) {
                                 activeWrites << text;
                             }
                         });
        b.Click("cmdContinuous");
        // Each Start writes "Y"; Stop, then the inner and the outer run as they end, write "N".
        QCOMPARE(activeWrites, (QStringList{"Y", "Y", "N", "N", "N"}));
        QCOMPARE(b.pump.passes, 5);
        QCOMPARE(b.form.Measuring().ReadingCount(), 5);
        const History& history = b.form.Measuring().ReadingHistory();
        QCOMPARE(history[0], 1005.0f);
        QCOMPARE(history[4], 1001.0f);
        QCOMPARE(b.Stored(SettingKeys::Active), QStringLiteral("N"));
    }

    void rangePressBetweenReadings() {
        WindowBench b;
        b.pump.onPass = [&b](int pass) {
            if (pass == 1) {
                b.Click("cmdRange3");
            } else {
                b.Click("cmdStop");
            }
        };
        b.Click("cmdContinuous");
        QCOMPARE(b.pump.passes, 2);
        QCOMPARE(b.state.ActiveZero, 2501.0f);
        QCOMPARE(b.Button("cmdRange3")->palette().color(QPalette::Button), QColor(0, 255, 0));
    }

    void reconnectBetweenReadings() {
        WindowBench b;
        b.pump.onPass = [&b](int pass) {
            if (pass == 2) {
                b.Click("cmdOpen");
            } else if (pass == 4) {
                b.Click("cmdStop");
            }
        };
        b.Click("cmdContinuous");
        QCOMPARE(b.pump.passes, 4);
        QCOMPARE(b.sim.Trace().CountOf(SimFunction::OpenEx), size_t(2));
        QCOMPARE(b.Label("lblStatus")->text(), QStringLiteral("OK"));
    }

    // Unplugged during a run, then Re-connect: the connection ends yellow and the run ends with
    // it, without a call on the closed module and with one box for the unplug.
    void reconnectToAnUnpluggedModuleEndsTheRun() {
        WindowBench b;
        b.pump.onPass = [&b](int pass) {
            if (pass == 2) {
                b.sim.Devices().SetModuleAttached(false);
                b.Click("cmdOpen");
            } else if (pass > 10) {
                b.Click("cmdStop");
            }
        };
        b.prompts.shown.clear();
        b.sim.Trace().Clear();
        b.Click("cmdContinuous");
        QCOMPARE(b.pump.passes, 2);
        QVERIFY(!b.state.DeviceOpen);
        QCOMPARE(b.Label("lblStatus")->text(),
                 QStringLiteral("No FTDI devices found. Please connect the meter and re-try"));
        QCOMPARE(b.Stored(SettingKeys::Active), QStringLiteral("N"));
        QVERIFY(b.prompts.shown.isEmpty());
        // The last calls are those of the connection: no reading came after it.
        QCOMPARE(b.sim.Trace().Calls().back().function, SimFunction::ListDevices);
    }

    // Exit between two readings runs the whole shut-down; the run then ends without another
    // reading.
    void exitDuringARun() {
        WindowBench b;
        b.form.show();
        int conversionsAtClose = -1;
        b.pump.onPass = [&b, &conversionsAtClose](int pass) {
            if (pass == 3) {
                b.form.close();
                conversionsAtClose = b.sim.Adc().Conversions();
            }
        };
        b.Click("cmdContinuous");
        QCOMPARE(b.sim.Adc().Conversions(), conversionsAtClose);
        QCOMPARE(b.sim.Trace().CountOf(SimFunction::Close), size_t(1));
        QCOMPARE(b.Stored(SettingKeys::Active), QStringLiteral("N"));
        QVERIFY(!b.form.isVisible());
    }

    void timerTickShowsTheRate() {
        WindowBench b;
        for (int i = 0; i < 7; ++i) {
            b.form.Measuring().Pass();
        }
        auto* timer = b.form.findChild<QTimer*>(QStringLiteral("Timer1"));
        QCOMPARE(timer->interval(), 1000);
        b.form.Measuring().TimerTick();
        QCOMPARE(b.Label("lblPerSecond")->text(), QStringLiteral("7"));
        QCOMPARE(b.form.Measuring().ReadingCount(), 0);
    }
};

QTEST_MAIN(TestAcquisition)
#include "test_acquisition.moc"
