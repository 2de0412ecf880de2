#include "calibration/LossStackFile.h"
#include "measure/LevelEnvelope.h"
#include "measure/LevelPresentation.h"
#include "measure/LevelText.h"
#include "measure/Power.h"
#include "measure/Statistics.h"
#include "state/SettingKeys.h"
#include "support/TestSettingsHome.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

Q_DECLARE_METATYPE(ReadoutUnit)

// The bench's arithmetic: offset, relative, the readout in each unit, statistics of power and
// the chart's per-column envelope, each against worked values.
class TestBenchLevels : public QObject {
    Q_OBJECT
private slots:
    void offsetAndRelative_data() {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("reference");
        QTest::addColumn<double>("withOffset");
        QTest::addColumn<double>("relative");
        QTest::newRow("30 dB attenuator") << -20.0 << 30.0 << 0.0 << 10.0 << 10.0;
        QTest::newRow("no offset") << -20.0 << 0.0 << -20.0 << -20.0 << 0.0;
        QTest::newRow("coupler, below the reference") << -43.5 << 20.0 << -20.0 << -23.5 << -3.5;
        QTest::newRow("negative offset (amplifier)") << -60.0 << -20.0 << -70.0 << -80.0 << -10.0;
    }
    void offsetAndRelative() {
        QFETCH(double, level);
        QFETCH(double, offset);
        QFETCH(double, reference);
        QFETCH(double, withOffset);
        QFETCH(double, relative);
        QCOMPARE(OffsetLevelDbm(level, offset), withOffset);
        QCOMPARE(RelativeDb(OffsetLevelDbm(level, offset), reference), relative);
    }

    void readoutText_data() {
        QTest::addColumn<double>("level");
        QTest::addColumn<ReadoutUnit>("unit");
        QTest::addColumn<QVariant>("reference");
        QTest::addColumn<bool>("moreDigits");
        QTest::addColumn<QString>("text");
        const QVariant none;
        QTest::newRow("dBm, one decimal")
            << -12.34 << ReadoutUnit::Dbm << none << false << "-12.3 dBm";
        QTest::newRow("dBm, more digits")
            << -12.345 << ReadoutUnit::Dbm << none << true << "-12.35 dBm";
        QTest::newRow("dBm, half away from zero")
            << -2.25 << ReadoutUnit::Dbm << none << false << "-2.3 dBm";
        QTest::newRow("dBm, no minus zero")
            << -0.04 << ReadoutUnit::Dbm << none << false << "0.0 dBm";
        QTest::newRow("0 dBm in W") << 0.0 << ReadoutUnit::Watts << none << false << "1.00 mW";
        QTest::newRow("0 dBm in W, more digits")
            << 0.0 << ReadoutUnit::Watts << none << true << "1.000 mW";
        QTest::newRow("-3 dBm in W")
            << -3.0 << ReadoutUnit::Watts << none << false << "501 \u00b5W";
        QTest::newRow("-3 dBm in W, more digits")
            << -3.0 << ReadoutUnit::Watts << none << true << "501.2 \u00b5W";
        QTest::newRow("+30 dBm in W") << 30.0 << ReadoutUnit::Watts << none << false << "1.00 W";
        QTest::newRow("-40 dBm in W") << -40.0 << ReadoutUnit::Watts << none << false << "100 nW";
        QTest::newRow("-80 dBm in W") << -80.0 << ReadoutUnit::Watts << none << false << "10.0 pW";
        QTest::newRow("3 dB above")
            << -17.0 << ReadoutUnit::Relative << QVariant(-20.0) << false << "+3.0 dB";
        QTest::newRow("at the reference")
            << -20.0 << ReadoutUnit::Relative << QVariant(-20.0) << false << "0.0 dB";
        QTest::newRow("below, more digits")
            << -23.456 << ReadoutUnit::Relative << QVariant(-20.0) << true << "-3.46 dB";
        QTest::newRow("relative without reference")
            << -20.0 << ReadoutUnit::Relative << none << false << NoValueText;
    }
    void readoutText() {
        QFETCH(double, level);
        QFETCH(ReadoutUnit, unit);
        QFETCH(QVariant, reference);
        QFETCH(bool, moreDigits);
        QFETCH(QString, text);
        const std::optional<double> referenceDbm =
            reference.isValid() ? std::optional<double>(reference.toDouble()) : std::nullopt;
        QCOMPARE(ReadoutText(level, unit, referenceDbm, moreDigits), text);
    }

    void offsetText_data() {
        QTest::addColumn<double>("offset");
        QTest::addColumn<QString>("text");
        QTest::newRow("attenuator") << 30.0 << "Offset +30.0 dB";
        QTest::newRow("amplifier") << -6.54 << "Offset -6.5 dB";
    }
    void offsetText() {
        QFETCH(double, offset);
        QFETCH(QString, text);
        QCOMPARE(OffsetText(offset), text);
    }

    // The presentation applies the stored offset of a reading's range and the reference.
    void presentationUsesTheSameArithmetic() {
        TestSettingsHome home;
        const QString appName = QStringLiteral("Wattline");
        SettingsStore store(appName);
        LevelPresentation presentation(store);
        QVERIFY(presentation.SetOffsetDb(2, 30.0));
        QCOMPARE(presentation.WithOffset(-20.0, 2, 433e6), OffsetLevelDbm(-20.0, 30.0));
        QCOMPARE(presentation.WithOffset(-20.0, 1, 433e6), -20.0);
        presentation.SetReferenceDbm(7.0);
        QCOMPARE(*presentation.Relative(10.0), RelativeDb(10.0, 7.0));
    }

    // The losses in front of the sensor add to the range's offset at the reading's frequency:
    // a 10 dB pad and a cable of 0.1 dB at 100 MHz and 0.5 dB at 1.1 GHz.
    void lossesAddAtTheReadingsFrequency_data() {
        QTest::addColumn<double>("frequencyHz");
        QTest::addColumn<double>("lossDb");
        QTest::addColumn<QString>("described");
        QTest::newRow("on the cable's first point")
            << 100e6 << 10.1 << "+10.1 dB: 10.0 dB pad, 0.1 dB cable";
        QTest::newRow("between its points")
            << 600e6 << 10.3 << "+10.3 dB: 10.0 dB pad, 0.3 dB cable";
        QTest::newRow("above its points")
            << 2e9 << 10.5 << "+10.5 dB: 10.0 dB pad, 0.5 dB cable (outside its frequencies)";
    }
    void lossesAddAtTheReadingsFrequency() {
        QFETCH(double, frequencyHz);
        QFETCH(double, lossDb);
        QFETCH(QString, described);
        TestSettingsHome home;
        const QString appName = QStringLiteral("Wattline");
        SettingsStore store(appName);
        LevelPresentation presentation(store);
        QVERIFY(presentation.SetOffsetDb(2, 20.0));
        LossStack stack;
        stack.components.push_back(MakeFixedLoss(QStringLiteral("pad"), 10.0).component);
        stack.components.push_back(
            MakeTableLoss(QStringLiteral("cable"), {{100e6, 0.1}, {1.1e9, 0.5}}).component);
        presentation.SetLosses(stack, QStringLiteral("/tmp/bench.json"));
        QCOMPARE(presentation.LossDb(frequencyHz), lossDb);
        QCOMPARE(presentation.AddedDb(2, frequencyHz), 20.0 + lossDb);
        QCOMPARE(presentation.WithOffset(-40.0, 2, frequencyHz), -40.0 + 20.0 + lossDb);
        QCOMPARE(presentation.LossesText(frequencyHz), described);
        // Asked again at another frequency and back: no total is kept from the wrong one.
        QCOMPARE(presentation.LossDb(1.1e9), 10.5);
        QCOMPARE(presentation.LossDb(frequencyHz), lossDb);
        QCOMPARE(store.ReadSetting(SettingKeys::LossStackFile, QString()),
                 QStringLiteral("/tmp/bench.json"));
    }

    // At start the stack named in the settings is read, or the data folder's own; a missing
    // default is no stack, anything else that cannot be read is told with the file's name.
    void lossesAreLoadedAtStart_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<double>("lossDb");
        QTest::addColumn<QString>("error");
        QTest::newRow("nothing kept") << QString() << QByteArray() << 0.0 << QString();
        QTest::newRow("the data folder's")
            << QString()
            << QByteArray(R"({"format":"Wattline loss stack","version":1,"components":)"
                          R"([{"kind":"fixed","name":"pad","lossDb":30}]})")
            << 30.0 << QString();
        QTest::newRow("named and missing") << QStringLiteral("gone.json") << QByteArray() << 0.0
                                           << QStringLiteral("gone.json cannot be read");
        QTest::newRow("not a stack") << QString() << QByteArray("{ not json") << 0.0
                                     << QStringLiteral("Losses.json cannot be read");
    }
    void lossesAreLoadedAtStart() {
        QFETCH(QString, stored);
        QFETCH(QByteArray, contents);
        QFETCH(double, lossDb);
        QFETCH(QString, error);
        TestSettingsHome home;
        const QString appName = QStringLiteral("Wattline");
        SettingsStore store(appName);
        if (!stored.isEmpty()) {
            store.WriteSetting(SettingKeys::LossStackFile, QDir(home.workPath()).filePath(stored));
        }
        if (!contents.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(DefaultLossStackPath()).absolutePath()));
            QFile file(DefaultLossStackPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        LevelPresentation presentation(store);
        const QString told = presentation.LoadLosses();
        QCOMPARE(presentation.LossDb(433e6), lossDb);
        if (error.isEmpty()) {
            QCOMPARE(told, QString());
        } else {
            QVERIFY2(told.contains(error), qPrintable(told));
        }
    }

    void statistics_data() {
        QTest::addColumn<QList<double>>("levels");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("meanWatts");
        QTest::addColumn<double>("meanDbm");
        // Mean power, not mean dB: (1 mW + 0.1 mW) / 2 = 0.55 mW.
        QTest::newRow("0 and -10 dBm")
            << QList<double>{0.0, -10.0} << -10.0 << 0.0 << 0.55e-3 << -2.596373;
        QTest::newRow("steady") << QList<double>{-20.0, -20.0, -20.0} << -20.0 << -20.0 << 1e-5
                                << -20.0;
        // Three at 1 µW and one at 10 mW: 2.50075 mW, where the mean of the dB would say -20.
        QTest::newRow("one burst")
            << QList<double>{-30.0, -30.0, 10.0, -30.0} << -30.0 << 10.0 << 2.50075e-3 << 3.980703;
        QTest::newRow("not a number left out")
            << QList<double>{13.0, std::numeric_limits<double>::quiet_NaN(), -80.0} << -80.0 << 13.0
            << 9.976312e-3 << 9.989700;
    }
    void statistics() {
        QFETCH(QList<double>, levels);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(double, meanWatts);
        QFETCH(double, meanDbm);
        LevelStatistics statistics;
        qint64 timeMs = 1'700'000'000'000;
        for (double level : levels) {
            statistics.Add(level, timeMs);
            timeMs += 250;
        }
        const qint64 counted = std::count_if(levels.begin(), levels.end(),
                                             [](double level) { return std::isfinite(level); });
        QCOMPARE(statistics.Count(), counted);
        QCOMPARE(statistics.MinDbm(), minimum);
        QCOMPARE(statistics.MaxDbm(), maximum);
        QVERIFY(std::fabs(statistics.MeanWatts() - meanWatts) <= meanWatts * 1e-6);
        QVERIFY(std::fabs(statistics.MeanDbm() - meanDbm) <= 1e-5);
        QCOMPARE(statistics.DurationMs(), qint64(250 * (levels.size() - 1)));
        statistics.Reset();
        QVERIFY(statistics.Empty());
        QCOMPARE(statistics.DurationMs(), qint64(0));
    }

    void duration_data() {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << "0:00";
        QTest::newRow("just under a minute") << qint64(59'999) << "0:59";
        QTest::newRow("a minute") << qint64(60'000) << "1:00";
        QTest::newRow("an hour") << qint64(3'600'000) << "1:00:00";
        QTest::newRow("over an hour") << qint64(3'725'000) << "1:02:05";
    }
    void duration() {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, text);
        QCOMPARE(FormatDuration(milliseconds), text);
    }

    // A one-reading spike among a thousand steady readings in one column still shows.
    void columnKeepsItsPeak() {
        LevelEnvelope envelope(1000, 10);
        const qint64 start = 1'700'000'000'000;
        for (int i = 0; i < 1000; ++i) {
            envelope.Add(start + i / 10, i == 537 ? 10.0 : -20.0 - (i % 3) * 0.1);
        }
        std::vector<LevelEnvelope::Column> columns;
        envelope.CollectColumns(columns);
        QCOMPARE(columns.size(), size_t(1));
        QCOMPARE(columns[0].maxDbm, 10.0);
        QCOMPARE(columns[0].minDbm, -20.2);
    }

    // One span up to the newest level: older columns drop out, oldest first in the list.
    void columnsScroll() {
        LevelEnvelope envelope(1000, 10);
        for (qint64 t = 0; t <= 2000; t += 50) {
            envelope.Add(t, static_cast<double>(t));
        }
        std::vector<LevelEnvelope::Column> columns;
        envelope.CollectColumns(columns);
        QCOMPARE(columns.size(), size_t(10));
        QCOMPARE(columns.front().startMs, qint64(1100));
        QCOMPARE(columns.front().minDbm, 1100.0);
        QCOMPARE(columns.front().maxDbm, 1150.0);
        QCOMPARE(columns.back().startMs, qint64(2000));
        QCOMPARE(envelope.NewestMs(), qint64(2000));
    }

    // A new width merges the columns held, so the extremes survive a narrower chart.
    void reshapeKeepsTheExtremes() {
        LevelEnvelope envelope(1000, 10);
        for (qint64 t = 0; t < 1000; t += 10) {
            envelope.Add(t, t == 330 ? 5.0 : (t == 770 ? -50.0 : -20.0));
        }
        envelope.Reshape(1000, 4);
        std::vector<LevelEnvelope::Column> columns;
        envelope.CollectColumns(columns);
        QCOMPARE(columns.size(), size_t(4));
        QCOMPARE(envelope.SliceMs(), qint64(250));
        // Each old column lands in the new one holding its start: 300..399 in 250..499,
        // 700..799 in 500..749.
        QCOMPARE(columns[1].maxDbm, 5.0);
        QCOMPARE(columns[2].minDbm, -50.0);
        QCOMPARE(columns[0].maxDbm, -20.0);
        QCOMPARE(columns[3].minDbm, -20.0);
    }

    // A clock set back by more than the span starts the chart again instead of dropping readings.
    void clockSetBack() {
        LevelEnvelope envelope(1000, 10);
        envelope.Add(100'000, -20.0);
        envelope.Add(5'000, -30.0);
        envelope.Add(5'010, std::numeric_limits<double>::quiet_NaN());
        std::vector<LevelEnvelope::Column> columns;
        envelope.CollectColumns(columns);
        QCOMPARE(columns.size(), size_t(1));
        QCOMPARE(columns[0].startMs, qint64(5'000));
        QCOMPARE(columns[0].minDbm, -30.0);
    }
};

QTEST_GUILESS_MAIN(TestBenchLevels)
#include "test_bench_levels.moc"
