#include "sim/SimulatedD2xx.h"
#include "state/SettingKeys.h"
#include "support/CountingPump.h"
#include "support/FakeClock.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSettingsHome.h"
#include "ui/BenchChart.h"
#include "ui/BenchWindow.h"
#include "ui/MainWindow.h"
#include "ui/WindowMeters.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>

namespace {

constexpr double FirstDbm = -20.0;
constexpr double SecondDbm = -35.0;
constexpr double ThirdDbm = -10.0;

// A window run on simulated modules as the program builds it: the window on its view
// of the settings, the meters chosen and measured beside it by WindowMeters. Each meter's frequency
// is followed into a map by module, for as long as its binding lasts.
struct Modules {
    explicit Modules(const std::function<void(Modules&)>& beforeLoad = {},
                     std::size_t modules = 2) {
        clock.step = clock.frequency / 1000;
        // As the program does, so that the choice remembered is read from its settings file.
        state.AppName = SharedState::ProgramName();
        sim.SetModules(modules);
        const std::array<double, 3> levels{FirstDbm, SecondDbm, ThirdDbm};
        for (std::size_t module = 0; module < std::min(modules, levels.size()); ++module) {
            sim.Rf(module).SetLevelDbm(levels.at(module));
        }
        if (beforeLoad) {
            beforeLoad(*this);
        }
        several = meters.Prepare(
            form, [this](FrequencyChoice& choice, std::size_t module, QObject& context) {
                QObject::connect(&choice, &FrequencyChoice::frequencyChanged, &context,
                                 [this, module](double hz) { followedHz[module] = hz; });
            });
        form.Load();
        attached = meters.Attach(problems);
        QObject::connect(&form.Measuring().Feed(), &ReadingFeed::readingTaken,
                         [this](const Reading& reading) { windowReadings << reading; });
        QObject::connect(&form.Measuring().Feed(), &ReadingFeed::measuringPaused,
                         [this](qint64, const QString& why) {
                             pauses << why;
                             pausedAfter << windowReadings.size();
                         });
    }

    // `passes` passes of the loop, `between(pass)` after each; then Stop.
    void Run(int passes, const std::function<void(int pass)>& between = {}) {
        pump.onPass = [this, passes, between](int pass) {
            if (between) {
                between(pass);
            }
            if (pass >= passes) {
                form.Measuring().Stop();
            }
        };
        pump.passes = 0;
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("cmdContinuous")),
                          Qt::LeftButton);
        pump.onPass = {};
    }

    QComboBox* Chooser() { return form.findChild<QComboBox*>(QStringLiteral("cboMeter")); }
    // As the user picks the meter at `index` in the window's meter row.
    void Pick(int index) {
        Chooser()->setCurrentIndex(index);
        emit Chooser()->activated(index);
    }
    QString Bench(const char* name) {
        return form.Bench().findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    QString Stored(const QString& key) { return store.ReadSetting(key, QStringLiteral("absent")); }

    TestSettingsHome home;
    SharedState state;
    SettingsStore store{state.AppName};
    SettingsStore windowStore{store, QString(), false};
    SimulatedD2xx sim;
    ScriptedPrompts prompts;
    CountingPump pump;
    FakeClock clock;
    MainWindow form{state, windowStore, sim, prompts, pump, clock};
    WindowMeters meters{sim, prompts, clock, store, windowStore};
    bool several = false;
    bool attached = false;
    QStringList problems;
    std::map<std::size_t, double> followedHz;
    QList<Reading> windowReadings;
    QStringList pauses;
    QList<qsizetype> pausedAfter;
};

bool Near(const std::optional<float>& levelDbm, double expectedDbm) {
    return levelDbm && std::fabs(static_cast<double>(*levelDbm) - expectedDbm) < 0.5;
}

} // namespace

// With several modules the main window works on the meter chosen in its meter row, on that
// meter's own settings, and the first other meter is measured beside it for the bench's line.
class TestWindowMeters : public QObject {
    Q_OBJECT
private slots:
    void oneModuleHasNoMeterRow() {
        Modules t({}, 1);
        QVERIFY(!t.several);
        QVERIFY(!t.attached);
        QVERIFY(t.problems.isEmpty());
        QVERIFY(t.state.DeviceOpen);
        QVERIFY(!t.form.Link().Module());
        QVERIFY(t.Chooser() == nullptr);
        QVERIFY(t.meters.Companion(0) == nullptr);
        t.Run(2);
        QVERIFY(Near(t.windowReadings.last().levelDbm, FirstDbm));
    }

    // At first the window is on the first module; the row offers both, and choosing the second
    // puts the window on it and the first beside it, the line keeping its ports.
    void choosingAnotherMeter() {
        Modules t;
        QVERIFY(t.several);
        QVERIFY2(t.attached, qPrintable(t.problems.join(u';')));
        QComboBox* chooser = t.Chooser();
        QVERIFY(chooser != nullptr);
        QCOMPARE(chooser->count(), 2);
        QCOMPARE(chooser->itemText(1), QStringLiteral("DL000002"));
        QCOMPARE(chooser->currentIndex(), 0);
        t.Run(4);
        QVERIFY(Near(t.windowReadings.last().levelDbm, FirstDbm));

        t.Pick(1);
        QCOMPARE(t.meters.Chosen(), std::size_t(1));
        QVERIFY(t.state.DeviceOpen);
        QCOMPARE(t.form.Link().Module()->Name(), QStringLiteral("DL000002"));
        QCOMPARE(t.meters.Companion(0)->Id(), QStringLiteral("DL000001"));
        QVERIFY(t.meters.Companion(1) == nullptr);
        QCOMPARE(t.Stored(SettingKeys::WindowMeter), QStringLiteral("DL000002"));
        QList<Reading> beside;
        QObject::connect(&t.meters.Companion(0)->Feed(), &ReadingFeed::readingTaken,
                         [&beside](const Reading& reading) { beside << reading; });
        t.windowReadings.clear();
        t.Run(4);
        QCOMPARE(t.windowReadings.size(), 4);
        QVERIFY(Near(t.windowReadings.last().levelDbm, SecondDbm));
        QCOMPARE(beside.size(), 4);
        QVERIFY(Near(beside.last().levelDbm, FirstDbm));
        t.form.findChild<BenchLine*>()->Draw();
        QCOMPARE(t.Bench("lblLineForwardMeter"), QStringLiteral("-20.00 dBm"));
        QCOMPARE(t.Bench("lblLineReflectedMeter"), QStringLiteral("-35.00 dBm"));
        QCOMPARE(t.form.findChildren<BenchLine*>().size(), 1);
        // The status keys are the window's whichever meter it works on; the first meter's
        // status beside it is its own.
        QCOMPARE(t.Stored(SettingKeys::Reading), QStringLiteral("-35"));
        QCOMPARE(t.Stored(SettingKeys::Reading + QStringLiteral("/DL000002")),
                 QStringLiteral("absent"));
        QCOMPARE(t.Stored(SettingKeys::Active), QStringLiteral("N"));
        QCOMPARE(t.Stored(SettingKeys::Active + QStringLiteral("/DL000001")), QStringLiteral("N"));
    }

    // Chosen inside a run, between two readings: the run goes on with the new meter, and
    // nothing of the old one's counts reaches a level after the change (averaged over eight,
    // a mix would show); listeners are told of the break.
    void choosingInsideARun() {
        Modules t([](Modules& m) {
            m.store.WriteSetting(SettingKeys::AverageCount, QStringLiteral("8"));
            m.store.WriteSetting(SettingKeys::AverageCount + QStringLiteral("/DL000002"),
                                 QStringLiteral("8"));
        });
        t.Run(12, [&t](int pass) {
            if (pass == 6) {
                t.Pick(1);
            }
        });
        QCOMPARE(t.pauses.size(), 1);
        QVERIFY2(t.pauses.first().contains(QStringLiteral("DL000002")), qPrintable(t.pauses[0]));
        const qsizetype changedAt = t.pausedAfter.first();
        QCOMPARE(changedAt, qsizetype(6));
        QCOMPARE(t.windowReadings.size(), 12);
        for (qsizetype i = 0; i < t.windowReadings.size(); ++i) {
            const Reading& reading = t.windowReadings[i];
            const double expected = i < changedAt ? FirstDbm : SecondDbm;
            QVERIFY2(Near(reading.levelDbm, expected) && reading.averageDbm &&
                         std::fabs(*reading.averageDbm - expected) < 0.5,
                     qPrintable(QStringLiteral("reading %1").arg(i)));
        }
        const CountHistory& history = t.form.Measuring().ReadingHistory();
        QCOMPARE(history.Size(), std::size_t(6));
    }

    // Each meter keeps its own offsets, frequency and calibration keys: the first module the
    // single meter's, the second keys of its own; the binding of the frequency follows.
    void settingsFollowTheMeter() {
        Modules t;
        t.form.Presentation().SetOffsetDb(2, 1.5);
        QCOMPARE(t.Stored(SettingKeys::OffsetKey(2)), QStringLiteral("1.5"));
        t.Pick(1);
        QCOMPARE(t.form.Presentation().OffsetDb(2), 0.0);
        t.form.Presentation().SetOffsetDb(2, -3.0);
        t.form.Measuring().Frequency().SetFrequencyHz(2.0e9);
        QCOMPARE(t.Stored(SettingKeys::OffsetKey(2) + QStringLiteral("/DL000002")),
                 QStringLiteral("-3"));
        QCOMPARE(t.Stored(SettingKeys::OffsetKey(2)), QStringLiteral("1.5"));
        QCOMPARE(t.followedHz[1], 2.0e9);
        QVERIFY(t.followedHz.count(0) == 0 || t.followedHz[0] != 2.0e9);
        // The first meter, beside the window now, has its own offset still.
        QCOMPARE(t.meters.Companion(0)->Presentation().OffsetDb(2), 1.5);

        t.Pick(0);
        QCOMPARE(t.form.Presentation().OffsetDb(2), 1.5);
        QCOMPARE(t.meters.Companion(1)->Presentation().OffsetDb(2), -3.0);
        QVERIFY(t.form.Measuring().Frequency().FrequencyHz() != 2.0e9);
    }

    // Three modules, the window on the third: the other two are measured beside it, each on a
    // trace of its own, and the line is between them.
    void threeModules() {
        Modules t([](Modules& m) { m.store.WriteSetting(SettingKeys::WindowMeter, "DL000003"); },
                  3);
        QVERIFY2(t.attached, qPrintable(t.problems.join(u';')));
        QCOMPARE(t.Chooser()->count(), 3);
        QCOMPARE(t.meters.Chosen(), std::size_t(2));
        QList<Reading> first;
        QList<Reading> second;
        QObject::connect(&t.meters.Companion(0)->Feed(), &ReadingFeed::readingTaken,
                         [&first](const Reading& reading) { first << reading; });
        QObject::connect(&t.meters.Companion(1)->Feed(), &ReadingFeed::readingTaken,
                         [&second](const Reading& reading) { second << reading; });
        t.form.ShowBench();
        t.Run(6);
        QCOMPARE(first.size(), 6);
        QCOMPARE(second.size(), 6);
        QVERIFY(Near(t.windowReadings.last().levelDbm, ThirdDbm));
        QVERIFY(Near(first.last().levelDbm, FirstDbm));
        QVERIFY(Near(second.last().levelDbm, SecondDbm));
        BenchChart& chart = t.form.Bench().Chart();
        chart.Refresh(ReadoutUnit::Dbm, std::nullopt);
        QVERIFY(!chart.OtherPoints(0).isEmpty() && !chart.OtherPoints(1).isEmpty());
        QCOMPARE(chart.OtherPoints(0).last().y(), FirstDbm);
        QCOMPARE(chart.OtherPoints(1).last().y(), SecondDbm);
        QVERIFY(chart.OtherPoints(2).isEmpty());
        QVERIFY2(chart.Caption().endsWith(
                     QStringLiteral("DL000003 blue, DL000001 orange, DL000002 green")),
                 qPrintable(chart.Caption()));
        t.form.findChild<BenchLine*>()->Draw();
        QCOMPARE(t.Bench("lblLineForwardMeter"), QStringLiteral("-20.00 dBm"));
        QCOMPARE(t.Bench("lblLineReflectedMeter"), QStringLiteral("-35.00 dBm"));
    }

    // Changing meters again and again inside one run, a module unplugged and back meanwhile:
    // every reading of the window carries the level of the meter it was on at the time, never
    // one of another's, and the run goes on while the chosen module answers.
    void changingOftenInsideARun() {
        Modules t({}, 3);
        const std::array<double, 3> levels{FirstDbm, SecondDbm, ThirdDbm};
        std::size_t on = 0;
        QList<std::size_t> meterOfReading;
        QObject::connect(&t.form.Measuring().Feed(), &ReadingFeed::readingTaken,
                         [&](const Reading&) { meterOfReading << on; });
        t.Run(90, [&](int pass) {
            if (pass % 7 == 0) {
                on = static_cast<std::size_t>(pass / 7) % 3;
                t.Pick(static_cast<int>(on));
            }
            // The third module away for a while, never while the window is on it.
            if (pass == 30 && on != 2) {
                t.sim.Devices().SetModuleAttached(2, false);
            }
            if (pass == 34) {
                t.sim.Devices().SetModuleAttached(2, true);
            }
        });
        QCOMPARE(t.pump.passes, 90);
        QCOMPARE(t.windowReadings.size(), meterOfReading.size());
        int measured = 0;
        for (qsizetype i = 0; i < t.windowReadings.size(); ++i) {
            const Reading& reading = t.windowReadings[i];
            if (!reading.Measured()) {
                continue;
            }
            ++measured;
            QVERIFY2(Near(reading.levelDbm, levels.at(meterOfReading[i])),
                     qPrintable(QStringLiteral("reading %1").arg(i)));
        }
        QVERIFY(measured >= 85);
        QCOMPARE(t.pauses.size(), 90 / 7);
    }

    // The meter chosen last is the window's at the next start; a name no longer on the bus
    // leaves it on the first.
    void rememberedChoice_data() {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<int>("chosen");
        QTest::newRow("second") << "DL000002" << 1;
        QTest::newRow("gone") << "DL000009" << 0;
    }
    void rememberedChoice() {
        QFETCH(QString, remembered);
        QFETCH(int, chosen);
        Modules t([&remembered](Modules& m) {
            m.store.WriteSetting(SettingKeys::WindowMeter, remembered);
        });
        QCOMPARE(t.meters.Chosen(), std::size_t(chosen));
        QCOMPARE(t.Chooser()->currentIndex(), chosen);
        QCOMPARE(t.form.Link().Module()->Name(),
                 t.meters.Set().At(std::size_t(chosen)).module.Name());
        t.Run(2);
        QVERIFY(Near(t.windowReadings.last().levelDbm, chosen == 0 ? FirstDbm : SecondDbm));
    }

    // The module chosen unplugged: the window says so and measures nothing, the other meter is
    // still measured beside it once the window is back on a module that answers.
    void chosenModuleAbsent() {
        Modules t;
        t.sim.Devices().SetModuleAttached(1, false);
        t.Pick(1);
        QVERIFY(!t.state.DeviceOpen);
        t.Run(3);
        QCOMPARE(t.pump.passes, 0);
        t.sim.Devices().SetModuleAttached(1, true);
        t.Pick(0);
        QVERIFY(t.state.DeviceOpen);
        QVERIFY(t.meters.Companion(1) != nullptr);
        QCOMPARE(t.meters.Companion(1)->Id(), QStringLiteral("DL000002"));
    }
};

QTEST_MAIN(TestWindowMeters)
#include "test_window_meters.moc"
