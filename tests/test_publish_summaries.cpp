/*
 * Checks what leaves the program for other systems (interval numbers, MQTT messages, the outgoing
 * queue, the Prometheus text) and the password file lookup. Short FedReading values become full
 * readings through MakeReading. IntervalStatistics collects them with Add and hands over one
 * interval with Take, whose summary also feeds MqttMessages::ReadingPayload; ScrapeMetrics takes
 * the same readings but reports at each Scrape. Both are given misses as a running total, and both
 * begin a new span of minimum and maximum after reporting.
 */
#include "app/PasswordFile.h"
#include "publish/IntervalStatistics.h"
#include "publish/MqttMessages.h"
#include "publish/OutgoingQueue.h"
#include "publish/ScrapeMetrics.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <vector>

// A reading as the loop publishes it: a level (none for a failed pass), its range flag.
struct FedReading {
    std::optional<float> levelDbm;
    ReadingStatus status = ReadingStatus::Ok;
    RangeFlag flag = RangeFlag::None;
    bool outsideCalibration = false;
};
using FedReadings = std::vector<FedReading>;
Q_DECLARE_METATYPE(FedReadings)
using OptionalLevel = std::optional<double>;
Q_DECLARE_METATYPE(OptionalLevel)

namespace {

// Expands the short form with a fixed range, frequency and uncertainty; later checks expect them,
// such as range="3" in the scrape labels. The level is dropped unless the status is Ok, so a
// failed reading never carries one.
Reading MakeReading(const FedReading& fed, qint64 timeUs) {
    Reading reading;
    reading.timeUs = timeUs;
    reading.status = fed.status;
    reading.levelDbm = fed.status == ReadingStatus::Ok ? fed.levelDbm : std::nullopt;
    reading.range = 3;
    reading.frequencyHz = 433.92e6;
    reading.flag = fed.flag;
    reading.outsideCalibration = fed.outsideCalibration;
    reading.uncertaintyDb = 0.25F;
    return reading;
}

FedReading Level(float dbm) {
    return {dbm};
}

FedReading Failed() {
    return {std::nullopt, ReadingStatus::Failed};
}

} // namespace

// What one interval of readings becomes: the MQTT message's numbers, and the Prometheus text.
class TestPublishSummaries : public QObject {
    Q_OBJECT
private slots:
    void intervalFromEveryReading_data() {
        QTest::addColumn<FedReadings>("readings");
        // The added dB go onto the levels before they are summarised, the counted column leaves
        // out failed passes, and an empty OptionalLevel means the summary must hold no value.
        QTest::addColumn<double>("addedDb");
        QTest::addColumn<qint64>("counted");
        QTest::addColumn<qint64>("failures");
        QTest::addColumn<OptionalLevel>("last");
        QTest::addColumn<OptionalLevel>("min");
        QTest::addColumn<OptionalLevel>("max");
        QTest::addColumn<OptionalLevel>("mean");
        QTest::newRow("steady") << FedReadings{Level(-20), Level(-20), Level(-20)} << 0.0
                                << qint64(3) << qint64(0) << OptionalLevel(-20.0)
                                << OptionalLevel(-20.0) << OptionalLevel(-20.0)
                                << OptionalLevel(-20.0);
        // 1 mW and 0.1 mW average to 0.55 mW, not to -5 dBm.
        QTest::newRow("mean of powers") << FedReadings{Level(0), Level(-10)} << 0.0 << qint64(2)
                                        << qint64(0) << OptionalLevel(-10.0) << OptionalLevel(-10.0)
                                        << OptionalLevel(0.0) << OptionalLevel(-2.596373105);
        // One reading among a thousand is the interval's max.
        FedReadings spike(1000, Level(-30));
        // 999 levels of 0.001 mW and one of 3.1623 mW sum to 4.1613 mW; divided by 1000 that is
        // 0.0041613 mW, or -23.8077 dBm. The spike sits in the middle, so last and min stay at
        // -30.
        spike[517] = Level(5);
        QTest::newRow("single-reading spike")
            << spike << 0.0 << qint64(1000) << qint64(0) << OptionalLevel(-30.0)
            << OptionalLevel(-30.0) << OptionalLevel(5.0) << OptionalLevel(-23.8077);
        // The sum of many equal powers rounds; the mean stays within the levels seen.
        QTest::newRow("many equal levels")
            << FedReadings(15000, Level(-20)) << 0.0 << qint64(15000) << qint64(0)
            << OptionalLevel(-20.0) << OptionalLevel(-20.0) << OptionalLevel(-20.0)
            << OptionalLevel(-20.0);
        // -40 + 30.5 = -9.5 and -42 + 30.5 = -11.5; the mean of 0.11220 mW and 0.07079 mW is
        // 0.09150 mW, or -10.3859 dBm.
        QTest::newRow("offset and losses added")
            << FedReadings{Level(-40), Level(-42)} << 30.5 << qint64(2) << qint64(0)
            << OptionalLevel(-11.5) << OptionalLevel(-11.5) << OptionalLevel(-9.5)
            << OptionalLevel(-10.3859);
        // Failed passes are counted on their own and leave the levels alone: last is still -20
        // although two failures came after it.
        QTest::newRow("failed passes have no level")
            << FedReadings{Level(-20), Failed(), Failed()} << 0.0 << qint64(1) << qint64(2)
            << OptionalLevel(-20.0) << OptionalLevel(-20.0) << OptionalLevel(-20.0)
            << OptionalLevel(-20.0);
        // With no level at all the four values are absent, since 0 dBm would be a real reading of
        // 1 mW.
        QTest::newRow("nothing measured is no number")
            << FedReadings{Failed()} << 0.0 << qint64(0) << qint64(1) << OptionalLevel()
            << OptionalLevel() << OptionalLevel() << OptionalLevel();
    }
    void intervalFromEveryReading() {
        QFETCH(FedReadings, readings);
        QFETCH(double, addedDb);
        IntervalStatistics statistics;
        qint64 time = 1'000'000;
        for (const FedReading& fed : readings) {
            statistics.Add(MakeReading(fed, time += 1000), addedDb);
        }
        const IntervalSummary summary = statistics.Take(time);
        QTEST(summary.readings, "counted");
        QTEST(summary.failures, "failures");
        // Presence is compared first, so the values are read only when both exist. The 1e-3 dB
        // tolerance suits expected numbers given to four decimals. A failing check returns from
        // the lambda alone, so the checks after the call still run.
        const auto compare = [](const std::optional<double>& got, const OptionalLevel& expected) {
            QCOMPARE(got.has_value(), expected.has_value());
            if (expected) {
                QVERIFY2(std::abs(*got - *expected) < 1e-3,
                         qPrintable(QStringLiteral("%1 != %2").arg(*got).arg(*expected)));
            }
        };
        QFETCH(OptionalLevel, last);
        QFETCH(OptionalLevel, min);
        QFETCH(OptionalLevel, max);
        QFETCH(OptionalLevel, mean);
        compare(summary.lastDbm, last);
        compare(summary.minDbm, min);
        compare(summary.maxDbm, max);
        compare(summary.meanDbm, mean);
        // Compared without tolerance: rounding in the sum of 15000 equal powers must not push the
        // mean outside min and max, not even by the last digit.
        if (mean) {
            QVERIFY(*summary.minDbm <= *summary.meanDbm && *summary.meanDbm <= *summary.maxDbm);
        }

        // The next interval starts empty: nothing of this one carries over.
        const IntervalSummary next = statistics.Take(time + 1'000'000);
        QCOMPARE(next.readings, qint64(0));
        QVERIFY(!next.maxDbm && !next.lastDbm && !next.offsetDb && !next.frequencyHz);
    }

    void flagsAndMissesPerInterval() {
        IntervalStatistics statistics;
        // Misses come in as a running total, and each Take reports the growth since the one
        // before: 7 - 0 = 7, then 9 - 7 = 2. The 4 is replaced by the later 7, not added to it.
        statistics.SetMissesSoFar(4);
        // The two flags come from different readings; one flagged reading is enough to mark the
        // interval, even when the next lacks that flag.
        statistics.Add(MakeReading({-20.0F, ReadingStatus::Ok, RangeFlag::Over, false}, 1), 0.0);
        statistics.Add(MakeReading({-20.0F, ReadingStatus::Ok, RangeFlag::None, true}, 2), 0.0);
        statistics.SetMissesSoFar(7);
        const IntervalSummary first = statistics.Take(3);
        QVERIFY(first.overRange);
        QVERIFY(!first.underRange);
        QVERIFY(first.outsideCalibration);
        QCOMPARE(first.misses, qint64(7));
        statistics.Add(MakeReading(Level(-20), 4), 0.0);
        statistics.SetMissesSoFar(9);
        const IntervalSummary second = statistics.Take(5);
        QVERIFY(!second.overRange && !second.outsideCalibration);
        QCOMPARE(second.misses, qint64(2));
    }

    void messageCarriesMeasuredValuesOnly() {
        IntervalStatistics statistics;
        // -10 + 1.5 = -8.5 dBm, which is 0.141254 mW or 1.41254e-4 W. The stamp is in
        // microseconds, and the message's time is the one given to Take, half a second after the
        // reading.
        statistics.Add(MakeReading(Level(-10), 1'700'000'000'000'000), 1.5);
        const QJsonObject measured =
            QJsonDocument::fromJson(
                MqttMessages::ReadingPayload(statistics.Take(1'700'000'000'500'000)))
                .object();
        QCOMPARE(measured.value(QStringLiteral("max")).toDouble(), -8.5);
        QCOMPARE(measured.value(QStringLiteral("offset_db")).toDouble(), 1.5);
        QCOMPARE(measured.value(QStringLiteral("frequency_hz")).toDouble(), 433.92e6);
        QCOMPARE(measured.value(QStringLiteral("unit")).toString(), QStringLiteral("dBm"));
        QVERIFY(std::abs(measured.value(QStringLiteral("power_w")).toDouble() - 1.41254e-4) < 1e-8);
        QCOMPARE(measured.value(QStringLiteral("time")).toString(),
                 QStringLiteral("2023-11-14T22:13:20.500Z"));

        const QJsonObject empty =
            QJsonDocument::fromJson(MqttMessages::ReadingPayload(statistics.Take(2))).object();
        QCOMPARE(empty.value(QStringLiteral("readings")).toInt(-1), 0);
        // isNull() is false for a key that is not there, so the payload must hold each of these
        // keys with an explicit null when nothing was measured.
        for (const char* key : {"last", "min", "max", "mean", "power_w", "offset_db",
                                "frequency_hz", "uncertainty_db", "range"}) {
            QVERIFY2(empty.value(QLatin1String(key)).isNull(), key);
        }
    }

    void discoveryPointsAtTheMeterTopics() {
        // The slash and the hyphen become underscores in the discovery topic, lab/pa-1 to
        // lab_pa_1, while the topics it points at keep the name as given.
        const MqttMessages::Discovery level = MqttMessages::LevelSensor(QStringLiteral("lab/pa-1"));
        QCOMPARE(level.topic, QByteArray("homeassistant/sensor/lab_pa_1/level/config"));
        const QJsonObject config = QJsonDocument::fromJson(level.payload).object();
        QCOMPARE(config.value(QStringLiteral("state_topic")).toString(),
                 QStringLiteral("lab/pa-1/reading"));
        QCOMPARE(config.value(QStringLiteral("availability_topic")).toString(),
                 QStringLiteral("lab/pa-1/status"));
        QCOMPARE(config.value(QStringLiteral("unit_of_measurement")).toString(),
                 QStringLiteral("dBm"));
        const QJsonObject power =
            QJsonDocument::fromJson(MqttMessages::PowerSensor(QStringLiteral("lab/pa-1")).payload)
                .object();
        QCOMPARE(power.value(QStringLiteral("unit_of_measurement")).toString(),
                 QStringLiteral("W"));
        // Home Assistant tells entities apart by unique_id, so the level and power sensors of one
        // meter need different ones.
        QVERIFY(power.value(QStringLiteral("unique_id")) !=
                config.value(QStringLiteral("unique_id")));
    }

    void fullQueueDropsOldest() {
        // Room for three: of messages 0 to 4, pushing 3 drops 0 and pushing 4 drops 1, which
        // leaves 2 in front.
        OutgoingQueue queue(3);
        for (int i = 0; i < 5; ++i) {
            queue.Push({"t", QByteArray::number(i), false});
        }
        QCOMPARE(queue.Size(), std::size_t(3));
        QCOMPARE(queue.Dropped(), qint64(2));
        QCOMPARE(queue.Front().payload, QByteArray("2"));
        queue.Pop();
        // Pop made room, so this push loses nothing: it returns true and the drop count stays at
        // 2.
        QVERIFY(queue.Push({"t", "5", false}));
        QCOMPARE(queue.Dropped(), qint64(2));
    }

    void scrapeShowsLevelsSinceThePreviousOne() {
        ScrapeMetrics metrics(QStringLiteral("sim"));
        metrics.SetConnected(true);
        const QByteArray before = metrics.Scrape();
        QVERIFY(!before.contains("wattline_level_dbm"));
        QVERIFY(before.contains("wattline_readings_total{meter=\"sim\"} 0\n"));
        QVERIFY(before.contains("wattline_meter_connected{meter=\"sim\"} 1\n"));
        // Max and min come from this loop, -3 and -25. The -21 added after it is the current
        // level, and its under-range flag survives the failed pass that follows. The total is 4
        // because the failure has its own counter.
        for (const float level : {-20.0F, -3.0F, -25.0F}) {
            metrics.Add(MakeReading(Level(level), 1), 0.0);
        }
        metrics.Add(MakeReading({-21.0F, ReadingStatus::Ok, RangeFlag::Under, false}, 2), 0.0);
        metrics.Add(MakeReading(Failed(), 3), 0.0);
        metrics.SetMissesSoFar(6);
        const QByteArray first = metrics.Scrape();
        const QByteArray labels = "{meter=\"sim\",range=\"3\",unit=\"dBm\"}";
        QVERIFY(first.contains("wattline_level_dbm" + labels + " -21\n"));
        QVERIFY(first.contains("wattline_level_max_dbm" + labels + " -3\n"));
        QVERIFY(first.contains("wattline_level_min_dbm" + labels + " -25\n"));
        QVERIFY(first.contains("wattline_readings_total{meter=\"sim\"} 4\n"));
        QVERIFY(first.contains("wattline_level_flag{meter=\"sim\",flag=\"under_range\"} 1\n"));
        QVERIFY(first.contains("wattline_level_flag{meter=\"sim\",flag=\"over_range\"} 0\n"));
        QVERIFY(first.contains("wattline_failures_total{meter=\"sim\"} 1\n"));
        QVERIFY(first.contains("# TYPE wattline_misses_total counter\n"));
        // A new run counts its misses from 0; the counter does not go back.
        metrics.SetMissesSoFar(2);
        // No reading came since the last scrape, so the current level is repeated but max and min
        // are left out. The misses go on from 6: the lower total 2 counts as a new run, 6 + 2 = 8.
        const QByteArray second = metrics.Scrape();
        QVERIFY(second.contains("wattline_level_dbm" + labels + " -21\n"));
        QVERIFY(!second.contains("wattline_level_max_dbm"));
        QVERIFY(second.contains("wattline_misses_total{meter=\"sim\"} 8\n"));
    }

    void passwordFileOnlyItsOwnerReads_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("permissions");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("refusal");
        const int owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // Only the first line is the password, without its newline; spaces within it stay.
        QTest::newRow("owner only") << QByteArray("s3cret pass\nignored\n") << owner
                                    << QByteArray("s3cret pass") << QString();
        QTest::newRow("group may read")
            << QByteArray("s3cret\n") << (owner | QFileDevice::ReadGroup) << QByteArray()
            << QStringLiteral("other users");
        QTest::newRow("others may read")
            << QByteArray("s3cret\n") << (owner | QFileDevice::ReadOther) << QByteArray()
            << QStringLiteral("chmod 600");
        QTest::newRow("empty") << QByteArray("\n") << owner << QByteArray()
                               << QStringLiteral("no password");
    }
    void passwordFileOnlyItsOwnerReads() {
        QFETCH(QByteArray, content);
        QFETCH(int, permissions);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("mqtt.pass"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // Set explicitly after writing, so the result does not hang on the umask in force when the
        // file was created.
        QVERIFY(file.setPermissions(QFileDevice::Permissions(permissions)));
        const PasswordLookup found = ReadPasswordFile(path);
        QTEST(found.password, "password");
        QFETCH(QString, refusal);
        // An empty refusal requires an empty error. The next check alone could not show that,
        // because contains() is true for an empty string.
        QCOMPARE(found.error.isEmpty(), refusal.isEmpty());
        QVERIFY2(found.error.contains(refusal), qPrintable(found.error));
        QVERIFY(!found.error.contains(QStringLiteral("s3cret")));
    }
};

QTEST_GUILESS_MAIN(TestPublishSummaries)
#include "test_publish_summaries.moc"
