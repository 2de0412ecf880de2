#include "measure/LevelConversion.h"
#include "measure/Uncertainty.h"
#include "ports/Clock.h"
#include "state/SettingKeys.h"
#include "support/WindowBench.h"
#include "ui/StatusLamp.h"

#include <QtTest>

#include <cmath>
#include <numeric>
#include <vector>

Q_DECLARE_METATYPE(RangeFlag)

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
        // The first count of a run is its own mean: no empty slot pulls it down.
        QCOMPARE(b.Label("lblDBM")->text(),
                 FormatLevel(*QuickRuleLevel(2000.0f, b.state.ActiveZero, b.state.CountsPerDb)));
        QCOMPARE(b.Stored(SettingKeys::Active), QStringLiteral("N"));
        QCOMPARE(b.form.Measuring().ReadingCount(), 1);
        QCOMPARE(b.form.Measuring().ReadingHistory()[0], 2000.0f);
        QCOMPARE(b.form.Measuring().ReadingHistory().Size(), std::size_t(1));
    }

    void failingReadingEndsTheRunAfterItsPass() {
        WindowBench b;
        b.sim.Rf().QueueCounts({1500, 1600});
        // Three queue-status calls a reading: the third reading's poll fails, before read-out.
        b.sim.Faults().Clear();
        b.prompts.shown.clear();
        b.sim.Faults().FailCall(SimFunction::GetQueueStatus, 2 * 3 + 2, FT_IO_ERROR);
        b.Click("cmdContinuous");
        // Third pass: its start check fails; the pass completes, but no count enters the history
        // and the level shown is marked old.
        QCOMPARE(b.pump.passes, 3);
        QCOMPARE(b.form.Measuring().ReadingCount(), 3);
        QCOMPARE(b.form.Measuring().ReadingHistory().Size(), std::size_t(2));
        QCOMPARE(b.form.Measuring().ReadingHistory()[0], 1600.0f);
        QCOMPARE(b.Label("lblDBM")->foregroundRole(), QPalette::PlaceholderText);
        QCOMPARE(b.Stored(SettingKeys::Active), QStringLiteral("N"));
        QCOMPARE(b.prompts.texts(), QStringList{"FT_GetQueueStatus - General IO Error"});
        // The rate tick goes on until Stop.
        QVERIFY(b.form.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
    }

    // A converter without power never raises its ready bit: the run ends, and the level shown
    // before is marked old. A true 0 count (an input below the detector's reach) comes with the
    // ready bit: it is a reading, under range, and the run goes on.
    void zeroCount_data() {
        QTest::addColumn<bool>("powered");
        QTest::addColumn<int>("passes");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("historySize");
        QTest::newRow("ADC power off")
            << false << 2
            << QStringLiteral("No reading received - please check the ADC power is turned on.")
            << 1;
        QTest::newRow("true zero count") << true << 3 << QStringLiteral("Under range") << 3;
    }
    void zeroCount() {
        QFETCH(bool, powered);
        QFETCH(int, passes);
        QFETCH(QString, status);
        QFETCH(int, historySize);
        WindowBench b;
        b.sim.Rf().QueueCounts({913, 0, 0});
        b.pump.onPass = [&b, powered](int pass) {
            if (pass == 1) {
                b.sim.Adc().SetPowered(powered);
            } else if (pass == 3) {
                b.Click("cmdStop");
            }
        };
        b.Click("cmdContinuous");
        QCOMPARE(b.pump.passes, passes);
        QCOMPARE(b.Label("lblContinuous")->text(), QStringLiteral("0"));
        QCOMPARE(b.Label("lblStatus")->text(), status);
        QCOMPARE(b.form.Measuring().ReadingHistory().Size(), std::size_t(historySize));
    }

    // A second Start between two readings runs inside the first and starts the history afresh;
    // one Stop ends both, and each writes "N" as it ends.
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
        const CountHistory& history = b.form.Measuring().ReadingHistory();
        QCOMPARE(history.Size(), std::size_t(3));
        QCOMPARE(history[0], 1005.0f);
        QCOMPARE(history[2], 1003.0f);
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
        QCOMPARE(b.state.ActiveZero, 3400.0f);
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

    // Every reading handed on carries its own count's level, from the first pass of a run on,
    // while the main window smooths over the counts read so far.
    void readingsCarryTheirOwnLevel() {
        WindowBench b;
        b.sim.Rf().QueueCounts({2600, 2600, 3400, 1800, 3400, 3400});
        QList<Reading> readings;
        QList<QString> shown;
        QObject::connect(&b.form.Measuring().Feed(), &ReadingFeed::readingTaken,
                         [&readings](const Reading& r) { readings << r; });
        b.pump.onPass = [&b, &shown](int pass) {
            shown << b.Label("lblDBM")->text();
            if (pass == 6) {
                b.Click("cmdStop");
            }
        };
        b.Click("cmdContinuous");
        QCOMPARE(readings.size(), 6);
        const QList<float> levels{-20.0f, -20.0f, 0.0f, -40.0f, 0.0f, 0.0f};
        for (qsizetype i = 0; i < readings.size(); ++i) {
            QVERIFY(readings[i].Measured());
            QCOMPARE(*readings[i].levelDbm, levels[i]);
            QVERIFY(i == 0 || readings[i].timeUs >= readings[i - 1].timeUs);
        }
        // Means: 2600, 2600, 2867, 2600, 2760, 2867.
        QCOMPARE(shown.first(), QStringLiteral("-20.0dBm"));
        QCOMPARE(shown[2],
                 FormatLevel(*QuickRuleLevel(2867.0f, b.state.ActiveZero, b.state.CountsPerDb)));
        QCOMPARE(b.Label("lblDBM")->foregroundRole(), QPalette::PlaceholderText);
    }

    // Every reading's uncertainty is the budget of its own conversion (the quick points' 0.1 dB,
    // the distance to the nearer of 0 and -40 dBm), the return losses entered, and the spread of
    // the single levels so far over the averaging count; none until two levels have come.
    void readingsCarryTheirUncertainty() {
        WindowBench b;
        MeasuringOptions& options = b.form.Measuring().Options();
        options.SetAverageCount(2);
        QVERIFY(options.SetSourceReturnLossDb(20.0));
        QVERIFY(options.SetSensorReturnLossDb(10.0));
        // 40 counts a dB through 3400 at 0 dBm: -20, -19, -21, -30, -39.5 dBm.
        b.sim.Rf().QueueCounts({2600, 2640, 2560, 2200, 1820});
        QList<Reading> readings;
        QObject::connect(&b.form.Measuring().Feed(), &ReadingFeed::readingTaken,
                         [&readings](const Reading& r) { readings << r; });
        b.pump.onPass = [&b](int pass) {
            if (pass == 5) {
                b.Click("cmdStop");
            }
        };
        b.Click("cmdContinuous");
        QCOMPARE(readings.size(), 5);
        QVERIFY(!readings[0].uncertaintyDb.has_value());
        const std::vector<double> levels{-20.0, -19.0, -21.0, -30.0, -39.5};
        const std::vector<double> distances{20.0, 19.0, 19.0, 10.0, 0.5};
        for (std::size_t i = 1; i < levels.size(); ++i) {
            const double mean = std::accumulate(levels.begin(), levels.begin() + i + 1, 0.0) /
                                static_cast<double>(i + 1);
            double squares = 0.0;
            for (std::size_t j = 0; j <= i; ++j) {
                squares += (levels[j] - mean) * (levels[j] - mean);
            }
            UncertaintyInputs inputs;
            inputs.levelDistanceDb = distances[i];
            inputs.sourceReturnLossDb = 20.0;
            inputs.sensorReturnLossDb = 10.0;
            inputs.readingSpreadDb = std::sqrt(squares / static_cast<double>(i));
            inputs.averagingCount = 2;
            const std::optional<UncertaintyBudget> budget = LevelUncertainty(inputs);
            QVERIFY(budget && budget->totalDb);
            QVERIFY(readings[i].uncertaintyDb.has_value());
            QVERIFY2(std::fabs(double(*readings[i].uncertaintyDb) - *budget->totalDb) < 1e-4,
                     qPrintable(QString::number(i)));
        }
    }

    // A level at or beyond the ends of the calibration is shown with an amber lamp and its flag.
    void rangeFlagOnTheLamp_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("status");
        QTest::addColumn<RangeFlag>("flag");
        QTest::newRow("full scale") << 4095 << QStringLiteral("Over range") << RangeFlag::Over;
        QTest::newRow("below -40 dBm point")
            << 500 << QStringLiteral("Under range") << RangeFlag::Under;
        QTest::newRow("within") << 2600 << QStringLiteral("OK") << RangeFlag::None;
    }
    void rangeFlagOnTheLamp() {
        QFETCH(int, count);
        QFETCH(QString, status);
        QFETCH(RangeFlag, flag);
        WindowBench b;
        b.sim.Rf().QueueCounts({count});
        std::optional<Reading> taken;
        QObject::connect(&b.form.Measuring().Feed(), &ReadingFeed::readingTaken,
                         [&taken](const Reading& r) { taken = r; });
        QColor lamp;
        b.pump.onPass = [&b, &lamp](int) {
            lamp = b.form.findChild<StatusLamp*>(QStringLiteral("shpOK"))->fillColor();
            b.Click("cmdStop");
        };
        b.Click("cmdContinuous");
        QCOMPARE(b.Label("lblStatus")->text(), status);
        QCOMPARE(lamp, flag == RangeFlag::None ? QColor(0, 255, 0) : QColor(255, 176, 0));
        QVERIFY(taken && taken->Measured());
        QCOMPARE(taken->flag, flag);
    }

    // A batch's readings are stamped within the batch's own time: after the reading before them
    // and before they are handed on, however long the passes before them took.
    void readingTimesRiseAcrossSpeeds() {
        WindowBench b([](SimulatedD2xx& sim) {
            sim.Adc().SetConversionTime(SerialAdc::TypicalConversionTime);
        });
        MeasuringOptions& options = b.form.Measuring().Options();
        QList<qint64> times;
        bool allTakenBeforeHandedOn = true;
        QObject::connect(&b.form.Measuring().Feed(), &ReadingFeed::readingTaken,
                         [&](const Reading& r) {
                             times << r.timeUs;
                             allTakenBeforeHandedOn =
                                 allTakenBeforeHandedOn && r.timeUs <= WallClockMicroseconds();
                         });
        b.pump.onPass = [&](int pass) {
            // A slow pass of the window in the standard loop.
            QTest::qSleep(30);
            if (pass == 3) {
                options.SetSpeed(MeasuringSpeed::Fast);
            } else if (pass == 5) {
                b.Click("cmdStop");
            }
        };
        b.Click("cmdContinuous");
        QVERIFY(times.size() > 5);
        QVERIFY(allTakenBeforeHandedOn);
        for (qsizetype i = 1; i < times.size(); ++i) {
            QVERIFY2(times[i] >= times[i - 1], qPrintable(QString::number(i)));
        }
    }

    // On a first start the simulated meter reads the level its panel sets, by either starter
    // calibration, in every range and over the whole table.
    void simulatedDetectorAgreesWithTheStarterCalibrations_data() {
        QTest::addColumn<int>("rule");
        QTest::newRow("quick points") << 0;
        QTest::newRow("Default.cal") << 1;
    }
    void simulatedDetectorAgreesWithTheStarterCalibrations() {
        QFETCH(int, rule);
        WindowBench b;
        for (int range = 1; range <= 4; ++range) {
            b.Click(qPrintable(QStringLiteral("cmdRange%1").arg(range)));
            QVERIFY(b.sim.Rf().SetRange(range));
            for (int level = -80; level <= 13; ++level) {
                const uint16_t count = b.sim.Rf().CountForLevel(level);
                const std::optional<float> read = LevelByRule(b.state, rule, count);
                QVERIFY(read);
                QVERIFY2(std::fabs(*read - static_cast<float>(level)) <= 0.1f,
                         qPrintable(QStringLiteral("range %1, %2 dBm read %3")
                                        .arg(range)
                                        .arg(level)
                                        .arg(*read)));
            }
        }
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
