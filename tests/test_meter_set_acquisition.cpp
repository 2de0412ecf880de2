#include "calibration/StartupLoading.h"
#include "measure/MeterSetAcquisition.h"
#include "sim/SimulatedD2xx.h"
#include "state/SettingKeys.h"
#include "support/CountingPump.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSettingsHome.h"

#include <QFile>
#include <QtTest>

#include <cmath>

namespace {

// Two (or more) simulated modules, a set of meters open on them and the acquisition over them.
struct SetRun {
    explicit SetRun(std::size_t modules) {
        sim.SetModules(modules);
        set.Discover();
        set.OpenAll();
    }
    // Chooses `indexes` and loads each chosen meter's settings, as a front end does.
    void Choose(const std::vector<std::size_t>& indexes) {
        acquisition.Choose(indexes);
        for (std::size_t i = 0; i < acquisition.Count(); ++i) {
            MeterSetAcquisition::Channel& channel = acquisition.At(i);
            LoadSettings(channel.meter.state, channel.store, channel.meter.lamp,
                         channel.meter.prompts);
            channel.options.Load();
            channel.frequency.LoadFrequency();
        }
    }
    // Runs `passes` passes and gives every reading published.
    QList<Reading> Run(int passes) {
        QList<Reading> readings;
        QObject::connect(&acquisition.Feed(), &ReadingFeed::readingTaken,
                         [&readings](const Reading& reading) { readings << reading; });
        pump.onPass = [this, passes](int pass) {
            if (pass >= passes) {
                acquisition.Stop();
            }
        };
        acquisition.Start();
        acquisition.Feed().disconnect();
        return readings;
    }

    TestSettingsHome home;
    SimulatedD2xx sim;
    ScriptedPrompts prompts;
    SteadyClock clock;
    MeterSet set{sim, prompts, clock};
    SharedState shared;
    SettingsStore store{shared.AppName};
    CountingPump pump;
    MeterSetAcquisition acquisition{set, store, pump};
};

QList<Reading> OfMeter(const QList<Reading>& readings, const QString& meter) {
    QList<Reading> own;
    for (const Reading& reading : readings) {
        if (reading.meter == meter) {
            own << reading;
        }
    }
    return own;
}

} // namespace

// Several meters measured together: each reading names its meter and is converted by that
// meter's own settings; a failure of one ends the run.
class TestMeterSetAcquisition : public QObject {
    Q_OBJECT
private slots:
    void init() { shared.AppName = QStringLiteral("Wattline"); }

    // Every pass gives one reading of each chosen meter, in the order chosen, each with its own
    // module's level.
    void eachMeterReadsItsOwnInput_data() {
        QTest::addColumn<std::vector<std::size_t>>("chosen");
        QTest::newRow("both") << std::vector<std::size_t>{0, 1};
        QTest::newRow("second first") << std::vector<std::size_t>{1, 0};
        QTest::newRow("second alone") << std::vector<std::size_t>{1};
    }
    void eachMeterReadsItsOwnInput() {
        QFETCH(std::vector<std::size_t>, chosen);
        SetRun run(2);
        run.sim.Rf(0).SetLevelDbm(-30.0);
        run.sim.Rf(1).SetLevelDbm(-10.0);
        run.Choose(chosen);
        const QList<Reading> readings = run.Run(5);
        QCOMPARE(readings.size(), 5 * static_cast<int>(chosen.size()));
        for (int i = 0; i < readings.size(); ++i) {
            const std::size_t module = chosen.at(static_cast<std::size_t>(i) % chosen.size());
            const Reading& reading = readings.at(i);
            QCOMPARE(reading.meter, run.set.At(module).module.Name());
            QVERIFY(reading.Measured());
            const double applied = module == 0 ? -30.0 : -10.0;
            QVERIFY2(std::abs(*reading.levelDbm - applied) < 1.0,
                     qPrintable(QString::number(*reading.levelDbm)));
        }
        // A meter left out takes no part, and stays as it was.
        if (chosen.size() == 1) {
            QVERIFY(run.set.At(0).state.StopRequested);
            QVERIFY(run.set.At(0).state.DeviceOpen);
        }
    }

    // The first meter starts from the single meter's settings, a second one from its own or the
    // defaults; what a meter stores goes under its own key, the single meter's left alone.
    void settingsArePerMeter() {
        SetRun run(2);
        const QString first = run.set.At(0).module.Name();
        const QString second = run.set.At(1).module.Name();
        run.store.WriteSetting(SettingKeys::FrequencyHz, QStringLiteral("100000000"));
        run.store.WriteSetting(SettingKeys::FrequencyHz + u'/' + second,
                               QStringLiteral("433920000"));
        run.Choose({0, 1});
        QCOMPARE(run.set.At(0).state.FrequencyHz, 100e6);
        QCOMPARE(run.set.At(1).state.FrequencyHz, 433.92e6);

        QVERIFY(run.acquisition.At(0).frequency.SetFrequencyHz(2.4e9));
        QCOMPARE(run.store.ReadSetting(SettingKeys::FrequencyHz, QString()),
                 QStringLiteral("100000000"));
        QCOMPARE(run.store.StoredText(SettingKeys::FrequencyHz + u'/' + first).value_or(QString()),
                 QString::number(2.4e9, 'g', 12));
        const QList<Reading> readings = run.Run(2);
        QCOMPARE(OfMeter(readings, first).size(), 2);
        QCOMPARE(OfMeter(readings, first).first().frequencyHz, 2.4e9);
        QCOMPARE(OfMeter(readings, second).first().frequencyHz, 433.92e6);

        // A second meter with nothing of its own takes the defaults, not the single meter's.
        SetRun fresh(2);
        fresh.store.WriteSetting(SettingKeys::FrequencyHz, QStringLiteral("100000000"));
        fresh.Choose({1});
        QCOMPARE(fresh.set.At(1).state.FrequencyHz, Frequency::DefaultHz);
    }

    // A meter's view keeps the store's rules: a status key reaches the disk lazily, a run-only
    // value stays off it until saved, and each lands under the meter's own key.
    void meterViewKeepsTheStoreRules() {
        TestSettingsHome home;
        SharedState shared;
        shared.AppName = QStringLiteral("Wattline");
        SettingsStore store(shared.AppName);
        SettingsStore meter(store, QStringLiteral("DL000002"), false);
        const auto onDisk = [&store] {
            QFile file(store.FilePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        meter.WriteSetting(SettingKeys::OffsetKey(1), QStringLiteral("2.5"));
        QVERIFY(onDisk().contains("OffsetRange1/DL000002=2.5"));
        QVERIFY(!store.StoredText(SettingKeys::OffsetKey(1)));
        QCOMPARE(meter.ReadSetting(SettingKeys::OffsetKey(1), QString()), QStringLiteral("2.5"));
        {
            const SettingsStore::RunOnlyScope runOnly(meter);
            meter.WriteSetting(SettingKeys::FrequencyHz, QStringLiteral("433920000"));
        }
        QCOMPARE(meter.ReadSetting(SettingKeys::FrequencyHz, QString()),
                 QStringLiteral("433920000"));
        QVERIFY(!onDisk().contains("FrequencyHz"));
        QCOMPARE(store.RunOnlyKeys(),
                 QStringList{SettingKeys::FrequencyHz + QStringLiteral("/DL000002")});
        meter.SaveRunOnly();
        meter.Flush();
        QVERIFY(onDisk().contains("FrequencyHz/DL000002=433920000"));
        // A status key of a meter is still a status key: written per reading, kept lazily.
        QVERIFY(SettingKeys::IsStatusKey(SettingKeys::Active + QStringLiteral("/DL000002")));
        QVERIFY(!SettingKeys::IsStatusKey(SettingKeys::FrequencyHz + QStringLiteral("/DL000002")));
    }

    // A meter whose module goes away ends the run; its last reading measured nothing, the other
    // meter's readings stay its own.
    void aFailureEndsTheRun() {
        SetRun run(2);
        run.sim.Rf(1).SetLevelDbm(-20.0);
        run.Choose({0, 1});
        run.pump.onPass = [&run](int pass) {
            if (pass == 3) {
                run.sim.Devices().SetModuleAttached(1, false);
            }
        };
        QList<Reading> readings;
        QObject::connect(&run.acquisition.Feed(), &ReadingFeed::readingTaken,
                         [&readings](const Reading& reading) { readings << reading; });
        run.acquisition.Start();
        const QList<Reading> second = OfMeter(readings, run.set.At(1).module.Name());
        QCOMPARE(second.size(), 4);
        QVERIFY(second.at(2).Measured());
        QVERIFY(!second.last().Measured());
        QVERIFY(!second.last().levelDbm);
        QCOMPARE(second.last().status == ReadingStatus::Ok, false);
        QVERIFY(run.set.At(1).state.StopRequested);
        QVERIFY(!run.set.At(0).state.StopRequested);
        QCOMPARE(OfMeter(readings, run.set.At(0).module.Name()).size(), 4);
        // Nothing starts while a chosen meter is stopped.
        readings.clear();
        run.acquisition.Start();
        QVERIFY(readings.isEmpty());
    }

private:
    SharedState shared;
};

QTEST_GUILESS_MAIN(TestMeterSetAcquisition)
#include "test_meter_set_acquisition.moc"
