#include "calibration/GridConversion.h"
#include "calibration/GridFile.h"
#include "measure/LevelConversion.h"
#include "sim/RfSource.h"
#include "support/TestFiles.h"
#include "tools/SimulatedGrid.h"

#include <QtTest>

#include <cmath>

namespace {

const QString Shipped = QStringLiteral(WATTLINE_DATA "/simulated-detector.fcal");
const QString BuiltIn = QString::fromLatin1(DetectorLaw::GridPath);

FrequencyGrid ShippedGrid() {
    const GridRead read = ReadGridFile(BuiltIn);
    if (!read.grid) {
        qFatal("%s", qPrintable(read.error));
    }
    return *read.grid;
}

// The starter Default.cal's column: what one range's table reads at any frequency.
CalColumn DefaultColumn() {
    CalColumn table{};
    for (size_t k = 0; k < table.size(); ++k) {
        table[k] = static_cast<float>(200 + 40 * k);
    }
    return table;
}

} // namespace

// The frequency calibration the program ships for its simulated meter.
class TestSimGrid : public QObject {
    Q_OBJECT
private slots:
    // The file in the source tree is what the tool makes from today's law, and the program
    // carries that file.
    void shippedFileIsTheToolsOutput() {
        const QByteArray shipped = FileBytes(Shipped);
        QVERIFY(!shipped.isEmpty());
        QCOMPARE(shipped, GridFileText(SimulatedDetectorGrid(), SimulatedDetectorComments()));
        QCOMPARE(FileBytes(BuiltIn), shipped);
    }

    // Every point is the law's count for its level and frequency, and the grid spans the law's
    // frequencies without a gap wider than a third of an octave or so.
    void everyPointIsTheLaws() {
        const FrequencyGrid grid = ShippedGrid();
        QCOMPARE(grid.frequencies.front().frequencyHz, DetectorLaw::LowestHz);
        QCOMPARE(grid.frequencies.back().frequencyHz, DetectorLaw::HighestHz);
        for (std::size_t f = 0; f < grid.frequencies.size(); ++f) {
            const GridFrequency& column = grid.frequencies[f];
            if (f > 0) {
                QVERIFY(column.frequencyHz / grid.frequencies[f - 1].frequencyHz <= 1.3);
            }
            QVERIFY(column.points.size() >= 15);
            for (const GridPoint& point : column.points) {
                const double law =
                    DetectorLaw::Counts(DetectorCurve{}, point.levelDbm, point.frequencyHz);
                QVERIFY2(std::fabs(point.count - law) <= 0.005,
                         qPrintable(QStringLiteral("%1 Hz, %2 dBm: %3 against %4")
                                        .arg(point.frequencyHz)
                                        .arg(point.levelDbm)
                                        .arg(point.count)
                                        .arg(law)));
            }
        }
    }

    // The simulated meter's counts read back as the level applied, at any frequency of the law
    // and any level a calibration point covers; one range's table does not.
    void gridReadsTheSimulatedMeter_data() {
        QTest::addColumn<double>("hz");
        QTest::addColumn<bool>("tableFarOff");
        QTest::newRow("1 MHz") << 1e6 << true;
        QTest::newRow("7 MHz") << 7e6 << true;
        QTest::newRow("27 MHz") << 27.12e6 << true;
        QTest::newRow("100 MHz") << 100e6 << true;
        QTest::newRow("145 MHz") << 145e6 << false;
        QTest::newRow("433 MHz") << 433.92e6 << false;
        QTest::newRow("1 GHz") << 1e9 << false;
        QTest::newRow("1.296 GHz") << 1.296e9 << false;
        QTest::newRow("2.45 GHz") << 2.45e9 << false;
        QTest::newRow("5.8 GHz") << 5.8e9 << true;
        QTest::newRow("6 GHz") << 6e9 << true;
    }
    void gridReadsTheSimulatedMeter() {
        QFETCH(double, hz);
        QFETCH(bool, tableFarOff);
        const FrequencyGrid grid = ShippedGrid();
        RfSource rf;
        rf.SetFrequencyHz(hz);
        double worstGrid = 0.0;
        for (int level = -60; level <= 5; ++level) {
            const uint16_t count = rf.CountForLevel(level);
            const Correction read = GridCorrection(grid, count, hz);
            QCOMPARE(read.flag, RangeFlag::None);
            QVERIFY(!read.outsideCalibration);
            worstGrid = std::max(worstGrid, std::fabs(static_cast<double>(*read.levelDbm) - level));
        }
        QVERIFY2(worstGrid <= 0.05, qPrintable(QString::number(worstGrid)));
        const uint16_t at20 = rf.CountForLevel(-20.0);
        const double tableError =
            static_cast<double>(*TableRuleLevel(at20, DefaultColumn())) + 20.0;
        QCOMPARE(std::fabs(tableError) > 1.0, tableFarOff);
    }
};

QTEST_GUILESS_MAIN(TestSimGrid)
#include "test_sim_grid.moc"
