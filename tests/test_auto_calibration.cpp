// The automatic calibration's plan, its run against the simulated meter and a generator wired to
// its input, how it ends when something fails, and the calibration and report it gives.

#include "calibration/AutoCalibration.h"
#include "calibration/CalibrationOutput.h"
#include "calibration/CalibrationResult.h"
#include "calibration/FastPointSampler.h"
#include "calibration/GridConversion.h"
#include "calibration/GridFile.h"
#include "support/FakeGenerator.h"
#include "support/MeterBench.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

CalibrationPlan PlanOf(const QByteArray& text) {
    const PlanRead read = ParsePlan(text, QStringLiteral("plan"));
    if (!read.plan) {
        qFatal("%s", qPrintable(read.error));
    }
    return *read.plan;
}

// The simulated meter, open, with a generator on its input and the fast sampler.
struct CalibrationBench {
    CalibrationBench() { bench.OpenMeter(); }

    CalibrationEnd Run(const CalibrationPlan& plan) {
        calibration = std::make_unique<AutoCalibration>(plan, generator, nullptr, sampler,
                                                        bench.clock, bench.pump);
        return calibration->Run();
    }

    MeterBench bench;
    SettingsStore store{QStringLiteral("Wattline")};
    MeasuringOptions options{store};
    FakeGenerator generator{bench.sim.Rf()};
    FastPointSampler sampler{bench.state, bench.link, options};
    std::unique_ptr<AutoCalibration> calibration;
};

} // namespace

class TestAutoCalibration : public QObject {
    Q_OBJECT
private slots:
    void planIsRead_data();
    void planIsRead();
    void planTextReadsBack();
    void runMeasuresEveryPoint();
    void runEndsSafely_data();
    void runEndsSafely();
    void pointsAreJudged_data();
    void pointsAreJudged();
    void rangeTableFromFourFrequencies();
    void resultIsWritten();
    void partialResultPathIsNew();
};

void TestAutoCalibration::planIsRead_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("frequencies");
    QTest::addColumn<int>("levels");
    QTest::addColumn<double>("lastLevel");
    QTest::addColumn<QString>("error");
    const QByteArray levels = "levels: -60 to 0 step 1\n";
    QTest::newRow("span") << "frequencies: 10 MHz to 1 GHz step 10 MHz\n" + levels << 100 << 61
                          << 0.0 << QString();
    QTest::newRow("list, comments, defaults")
        << QByteArray("# plan\n\nfrequencies: 2.4G, 145 MHz, 433.92M\nlevels: -30, -50 dBm, -40\n")
        << 3 << 3 << -30.0 << QString();
    QTest::newRow("span ends between steps")
        << QByteArray("frequencies: 1 MHz\nlevels: -60 to -1 step 7\n") << 1 << 9 << -4.0
        << QString();
    // -3.4 + 3 x 1 lies a hair above -0.4 in binary: the span must end at -0.4 itself.
    QTest::newRow("span of tenths up to max level")
        << QByteArray("frequencies: 1 MHz\nlevels: -3.4 to -0.4 step 1\nmax_level: -0.4\n") << 1
        << 4 << -0.4 << QString();
    QTest::newRow("max level below the levels")
        << "frequencies: 1 MHz\n" + levels + "max_level: -10\n"
        << 0 << 0 << 0.0 << QStringLiteral("above its max_level");
    QTest::newRow("no frequencies")
        << levels << 0 << 0 << 0.0 << QStringLiteral("names no frequencies");
    QTest::newRow("frequency twice") << "frequencies: 1 MHz, 1000 kHz\n" + levels << 0 << 0 << 0.0
                                     << QStringLiteral("line 1: frequencies:");
    QTest::newRow("falling span") << "frequencies: 1 GHz to 1 MHz step 1 MHz\n" + levels << 0 << 0
                                  << 0.0 << QStringLiteral("positive step");
    QTest::newRow("too many levels")
        << QByteArray("frequencies: 1 MHz\nlevels: -100 to 50 step 0.1\n") << 0 << 0 << 0.0
        << QStringLiteral("more than 500 values");
    QTest::newRow("unknown key") << "frequencies: 1 MHz\n" + levels + "power: 3\n"
                                 << 0 << 0 << 0.0 << QStringLiteral("line 3: \"power\" is no key");
    QTest::newRow("readings out of bounds") << "frequencies: 1 MHz\n" + levels + "readings: 0\n"
                                            << 0 << 0 << 0.0 << QStringLiteral("readings:");
    QTest::newRow("settle in seconds too long")
        << "frequencies: 1 MHz\n" + levels + "settle: 61 s\n"
        << 0 << 0 << 0.0 << QStringLiteral("settle:");
    QTest::newRow("one level") << QByteArray("frequencies: 1 MHz\nlevels: -10\n") << 0 << 0 << 0.0
                               << QStringLiteral("at least two levels");
}

void TestAutoCalibration::planIsRead() {
    QFETCH(QByteArray, text);
    QFETCH(int, frequencies);
    QFETCH(int, levels);
    QFETCH(double, lastLevel);
    QFETCH(QString, error);
    const PlanRead read = ParsePlan(text, QStringLiteral("bench.plan"));
    if (!error.isEmpty()) {
        QVERIFY(!read.plan);
        QVERIFY2(read.error.contains(error), qPrintable(read.error));
        QVERIFY(read.error.contains(QLatin1String("bench.plan")));
        return;
    }
    QVERIFY2(read.plan, qPrintable(read.error));
    QCOMPARE(int(read.plan->frequenciesHz.size()), frequencies);
    QCOMPARE(int(read.plan->levelsDbm.size()), levels);
    QCOMPARE(read.plan->levelsDbm.back(), lastLevel);
    QVERIFY(std::is_sorted(read.plan->frequenciesHz.begin(), read.plan->frequenciesHz.end()));
    QVERIFY(std::is_sorted(read.plan->levelsDbm.begin(), read.plan->levelsDbm.end()));
    QCOMPARE(read.plan->maxLevelDbm, lastLevel);
}

void TestAutoCalibration::planTextReadsBack() {
    const CalibrationPlan plan = PlanOf("frequencies: 1 MHz to 2.001 GHz step 50 MHz\n"
                                        "levels: -70, -65.5, -20, 3\nsettle: 0.25 s\n"
                                        "readings: 250\nmax_level: 7\n");
    const PlanRead again = ParsePlan(PlanText(plan), QStringLiteral("again"));
    QVERIFY2(again.plan, qPrintable(again.error + QString::fromUtf8(PlanText(plan))));
    QCOMPARE(again.plan->frequenciesHz.size(), plan.frequenciesHz.size());
    for (std::size_t i = 0; i < plan.frequenciesHz.size(); ++i) {
        QCOMPARE(again.plan->frequenciesHz[i], plan.frequenciesHz[i]);
    }
    QCOMPARE(again.plan->levelsDbm, plan.levelsDbm);
    QCOMPARE(again.plan->settle, std::chrono::milliseconds(250));
    QCOMPARE(again.plan->readingsPerPoint, 250);
    QCOMPARE(again.plan->maxLevelDbm, 7.0);
}

void TestAutoCalibration::runMeasuresEveryPoint() {
    CalibrationBench b;
    b.bench.sim.Rf().SetNoise(2.0, 7);
    const CalibrationPlan plan = PlanOf("frequencies: 10 MHz, 433 MHz, 2.4 GHz\n"
                                        "levels: -60 to 0 step 5\nsettle: 5 ms\nreadings: 300\n");
    QList<int> done;
    b.calibration = std::make_unique<AutoCalibration>(plan, b.generator, nullptr, b.sampler,
                                                      b.bench.clock, b.bench.pump);
    QObject::connect(b.calibration.get(), &AutoCalibration::progressed,
                     [&done](int points, int total, qint64) {
                         QCOMPARE(total, 39);
                         done << points;
                     });
    QCOMPARE(b.calibration->Run(), CalibrationEnd::Complete);
    QCOMPARE(done.size(), 40);
    QCOMPARE(done.back(), 39);
    const std::vector<CalibrationPoint>& points = b.calibration->Points();
    QCOMPARE(points.size(), std::size_t(39));
    for (const CalibrationPoint& point : points) {
        QVERIFY2(point.used, qPrintable(point.note));
        QCOMPARE(point.readings, 300);
        // The noise set on the input, seen through the count's rounding.
        QVERIFY2(point.noiseCounts > 1.5 && point.noiseCounts < 2.5,
                 qPrintable(QString::number(point.noiseCounts)));
        const double expected =
            DetectorLaw::Counts(b.bench.sim.Rf().Curve(2), point.setLevelDbm, point.frequencyHz);
        QVERIFY2(std::abs(point.count - expected) < 0.5,
                 qPrintable(QStringLiteral("%1 against %2").arg(point.count).arg(expected)));
    }
    // The lowest level goes out before every change of frequency; the output comes on once the
    // first frequency is set, and goes off at the end.
    const QStringList& sent = b.generator.commands;
    QCOMPARE(sent.first(), QStringLiteral("*RST"));
    QCOMPARE(sent.mid(1, 3),
             (QStringList{QStringLiteral("POW -60.00"), QStringLiteral("FREQ 10000000"),
                          QStringLiteral("OUTP ON")}));
    const qsizetype second = sent.indexOf(QStringLiteral("FREQ 433000000"));
    QCOMPARE(sent.at(second - 1), QStringLiteral("POW -60.00"));
    QCOMPARE(sent.last(), QStringLiteral("OUTP OFF"));
    QCOMPARE(sent.count(QStringLiteral("OUTP ON")), 1);
    QCOMPARE(*b.generator.highestDbm, 0.0);
    QCOMPARE(b.bench.link.BatchesInFlightCount(), 0);

    // Between its levels the calibration reads the input as the detector law has it.
    QStringList left;
    const GridBuild grid = CalibrationGrid(points, QDate(2027, 1, 3), QStringLiteral("test"), left);
    QVERIFY2(grid.grid, qPrintable(grid.problem));
    QVERIFY(left.isEmpty());
    for (double level : {-57.5, -31.2, -2.5}) {
        const double count = DetectorLaw::Counts(b.bench.sim.Rf().Curve(2), level, 433e6);
        QCOMPARE_LT(std::abs(*GridCorrection(*grid.grid, count, 433e6).levelDbm - level), 0.05);
    }
}

void TestAutoCalibration::runEndsSafely_data() {
    QTest::addColumn<int>("failAt");
    QTest::addColumn<int>("cancelAfterPoints");
    QTest::addColumn<bool>("unplugAfterFirstPoint");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("failure");
    const int failed = int(CalibrationEnd::InstrumentFailed);
    QTest::newRow("generator refuses its reset")
        << 1 << 0 << false << failed << 0 << QStringLiteral("*RST gave -222");
    QTest::newRow("generator refuses a frequency")
        << 3 << 0 << false << failed << 0 << QStringLiteral("FREQ 1000000 gave");
    QTest::newRow("generator refuses a level mid-run")
        << 8 << 0 << false << failed << 3 << QStringLiteral("POW -30.00 gave");
    QTest::newRow("cancelled") << 0 << 3 << false << int(CalibrationEnd::Cancelled) << 3
                               << QString();
    QTest::newRow("cancelled before it ran")
        << 0 << -1 << false << int(CalibrationEnd::Cancelled) << 0 << QString();
    QTest::newRow("meter unplugged") << 0 << 0 << true << int(CalibrationEnd::MeterFailed) << 1
                                     << QStringLiteral("The meter failed at 1 MHz, -50.00 dBm");
}

void TestAutoCalibration::runEndsSafely() {
    QFETCH(int, failAt);
    QFETCH(int, cancelAfterPoints);
    QFETCH(bool, unplugAfterFirstPoint);
    QFETCH(int, end);
    QFETCH(int, points);
    QFETCH(QString, failure);
    CalibrationBench b;
    b.generator.failAt = failAt;
    const CalibrationPlan plan =
        PlanOf("frequencies: 1 MHz, 2 MHz\nlevels: -60 to -10 step 10\nreadings: 50\n");
    b.calibration = std::make_unique<AutoCalibration>(plan, b.generator, nullptr, b.sampler,
                                                      b.bench.clock, b.bench.pump);
    QObject::connect(b.calibration.get(), &AutoCalibration::pointMeasured,
                     [&](const CalibrationPoint&) {
                         const auto measured = int(b.calibration->Points().size());
                         if (cancelAfterPoints > 0 && measured == cancelAfterPoints) {
                             // A Cancel comes as an event in the settle time's wait.
                             b.bench.pump.onPass = [&](int) { b.calibration->Cancel(); };
                         }
                         if (unplugAfterFirstPoint) {
                             b.bench.sim.Devices().SetDevices({});
                         }
                     });
    if (cancelAfterPoints < 0) {
        b.calibration->Cancel();
    }
    QCOMPARE(int(b.calibration->Run()), end);
    QCOMPARE(int(b.calibration->Points().size()), points);
    QVERIFY2(b.calibration->Failure().contains(failure), qPrintable(b.calibration->Failure()));
    // However it ended, the output was turned off last and is off.
    QCOMPARE(b.generator.commands.last(), QStringLiteral("OUTP OFF"));
    QVERIFY(!b.generator.outputOn);
}

void TestAutoCalibration::pointsAreJudged_data() {
    QTest::addColumn<double>("count");
    QTest::addColumn<double>("below");
    QTest::addColumn<bool>("used");
    QTest::newRow("first point") << 1200.0 << -1.0 << true;
    QTest::newRow("above the one below") << 1200.0 << 1199.5 << true;
    QTest::newRow("same as below") << 1200.0 << 1200.0 << false;
    QTest::newRow("under the one below") << 1100.0 << 1200.0 << false;
    QTest::newRow("converter's bottom") << 0.4 << -1.0 << false;
    QTest::newRow("converter's top") << 4094.5 << 4000.0 << false;
}

void TestAutoCalibration::pointsAreJudged() {
    QFETCH(double, count);
    QFETCH(double, below);
    QFETCH(bool, used);
    CalibrationPoint point;
    point.count = count;
    JudgePoint(point, below < 0.0 ? std::nullopt : std::optional<double>(below));
    QCOMPARE(point.used, used);
    QCOMPARE(point.note.isEmpty(), used);
}

void TestAutoCalibration::rangeTableFromFourFrequencies() {
    std::vector<CalibrationPoint> points;
    const std::array<double, CalColumnCount> frequencies{1e6, 10e6, 100e6, 1e9};
    for (double hz : frequencies) {
        for (double level = -70.0; level <= 10.0; level += 10.0) {
            CalibrationPoint point;
            point.frequencyHz = hz;
            point.setLevelDbm = level;
            point.count = 200.0 + 40.0 * (level + 80.0) + hz / 1e6;
            points.push_back(point);
        }
    }
    // A point that is not used leaves no mark on the table.
    points[3].used = false;
    points[3].count = 9.0;
    const CalTableBuild table = CalibrationTable(points, frequencies);
    QVERIFY2(table.rows, qPrintable(table.problem));
    QCOMPARE(table.names[3], QStringLiteral("1 GHz"));
    for (int row = 0; row < CalRowCount; ++row) {
        const double level = row + CalLowestLevelDbm;
        const double expected = std::clamp(200.0 + 40.0 * (level + 80.0) + 10.0, 0.0, 4095.0);
        QCOMPARE((*table.rows)[std::size_t(row)][1].toDouble(), std::round(expected));
    }
    QCOMPARE(table.extended.size(), 4);
    QCOMPARE(table.extended[0], QStringLiteral("range 1 (1 MHz): -80 to -71 dBm and 11 to 13 dBm"));

    std::array<double, CalColumnCount> unmeasured = frequencies;
    unmeasured[2] = 5e6;
    QVERIFY(CalibrationTable(points, unmeasured).problem.contains(QLatin1String("5 MHz")));
}

void TestAutoCalibration::resultIsWritten() {
    CalibrationBench b;
    const CalibrationPlan plan =
        PlanOf("frequencies: 50 MHz, 150 MHz, 450 MHz, 1.3 GHz\nlevels: -80 to 15 step 5\n"
               "readings: 100\n");
    QCOMPARE(b.Run(plan), CalibrationEnd::Complete);
    QTemporaryDir folder;
    const QString grid = folder.filePath(QStringLiteral("auto.fcal"));
    CalibrationWrite write = WriteCalibration(grid, plan, b.calibration->Points(),
                                              QStringLiteral("Test generator"), QDate(2027, 1, 3));
    QVERIFY2(write.ok, qPrintable(write.error));
    QCOMPARE(write.written, (QStringList{grid, ReportCsvPath(grid)}));
    const GridRead read = ReadGridFile(grid);
    QVERIFY2(read.grid, qPrintable(read.error));
    QCOMPARE(read.grid->frequencies.size(), std::size_t(4));
    QFile report(ReportCsvPath(grid));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = report.readAll().split('\n');
    QVERIFY(lines.first().startsWith("frequency_hz,set_level_dbm,reference_level_dbm,count"));
    QCOMPARE(lines.size(), 4 * 20 + 2);
    QVERIFY2(lines[1].startsWith("50000000,-80.00,,"), lines[1].constData());

    const QString table = folder.filePath(QStringLiteral("auto.cal"));
    write = WriteCalibration(table, plan, b.calibration->Points(), QStringLiteral("Test"),
                             QDate(2027, 1, 3));
    QVERIFY2(write.ok, qPrintable(write.error));
    const CalColumnRead column = ReadCalColumn(table, 3);
    QCOMPARE(column.outcome, CalReadOutcome::Loaded);
    QCOMPARE(column.names[2], QStringLiteral("450 MHz"));

    CalibrationPlan three = plan;
    three.frequenciesHz.pop_back();
    write = WriteCalibration(folder.filePath(QStringLiteral("three.cal")), three,
                             b.calibration->Points(), QStringLiteral("Test"), QDate(2027, 1, 3));
    QVERIFY(!write.ok);
    QVERIFY(write.error.contains(QLatin1String("exactly four frequencies")));
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("three.cal"))));
}

void TestAutoCalibration::partialResultPathIsNew() {
    QTemporaryDir folder;
    const QString out = folder.filePath(QStringLiteral("bench.fcal"));
    const QString first = PartialResultPath(out);
    QVERIFY(first.startsWith(folder.filePath(QStringLiteral("bench.partial-"))));
    QVERIFY(first.endsWith(QLatin1String(".fcal")));
    QFile taken(first);
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.close();
    const QString second = PartialResultPath(out);
    QVERIFY(second != first);
    QVERIFY(!QFile::exists(second));
}

QTEST_GUILESS_MAIN(TestAutoCalibration)
#include "test_auto_calibration.moc"
