#include "support/SoakRun.h"

#include <QtTest>

Q_DECLARE_METATYPE(std::vector<SoakFault>)

// Many readings on the simulated meter through the main window, with a fault now and then: each
// shown, put right as a user would, and the readings green again. bench/soak runs the long form.
class TestSoak : public QObject {
    Q_OBJECT
private slots:
    void faultsAreShownAndRecoveredFrom_data() {
        QTest::addColumn<std::vector<SoakFault>>("faults");
        QTest::addColumn<int>("readings");
        QTest::addColumn<int>("meanFaultGap");
        QTest::addColumn<bool>("withBench");
        QTest::newRow("every kind, bench open")
            << std::vector<SoakFault>(AllSoakFaults.begin(), AllSoakFaults.end()) << 20000 << 500
            << true;
        for (const SoakFault fault : AllSoakFaults) {
            QTest::addRow("%s", SoakFaultName(fault))
                << std::vector<SoakFault>{fault} << 3000 << 250 << false;
        }
    }
    void faultsAreShownAndRecoveredFrom() {
        QFETCH(std::vector<SoakFault>, faults);
        QFETCH(int, readings);
        QFETCH(int, meanFaultGap);
        QFETCH(bool, withBench);
        // WATTLINE_SOAK_SEED repeats another run's faults.
        bool seeded = false;
        const uint32_t seed = qEnvironmentVariable("WATTLINE_SOAK_SEED").toUInt(&seeded);
        SoakOptions options;
        options.readings = static_cast<uint64_t>(readings);
        options.seed = seeded ? seed : 20240611u;
        options.meanFaultGap = static_cast<uint64_t>(meanFaultGap);
        options.faults = faults;
        options.withBench = withBench;
        qInfo("seed %u", options.seed);

        const SoakTally tally = SoakRun(options).Run();
        qInfo("%llu readings, %llu good, %llu faults, %llu recovered, %llu boxes",
              static_cast<unsigned long long>(tally.readings),
              static_cast<unsigned long long>(tally.goodReadings),
              static_cast<unsigned long long>(tally.Injected()),
              static_cast<unsigned long long>(tally.Recovered()),
              static_cast<unsigned long long>(tally.boxes));

        QVERIFY2(tally.problems.isEmpty(),
                 qPrintable(QStringLiteral("%1 problems, the first:\n").arg(tally.problemCount) +
                            tally.problems.join('\n')));
        QVERIFY(tally.readings >= options.readings);
        for (const SoakFault fault : faults) {
            const auto k = static_cast<size_t>(fault);
            QVERIFY2(tally.injected[k] > 0, SoakFaultName(fault));
            QCOMPARE(tally.recovered[k], tally.injected[k]);
        }
        // A fault spoils at most the reading it hits and the one after.
        QVERIFY(tally.readings - tally.goodReadings <= 2 * tally.Injected());
        // One box for each failed call or unplug, none for anything else.
        const uint64_t failures = tally.injected[static_cast<size_t>(SoakFault::FailedCall)] +
                                  tally.injected[static_cast<size_t>(SoakFault::Unplug)];
        QVERIFY(tally.boxes >= failures);
        QVERIFY(tally.boxes <= tally.Injected());
    }
};

QTEST_MAIN(TestSoak)
#include "test_soak.moc"
