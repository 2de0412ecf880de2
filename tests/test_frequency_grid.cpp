/*
 * Checks the frequency grid from its points to the level it gives: building, conversion of counts
 * to dBm, the text file format, and import from a calibration file with four ranges. Tests of the
 * conversion share the small grid from ExampleGrid, whose slopes are round enough to work out by
 * hand. Tests of the file format write bytes into a temporary folder, read them back and compare
 * either the grid or the start of the error text. Paired slots feed rows to one check: the slot
 * ending in _data fills a table, and its partner fetches one row per run. Each slot builds its own
 * state, so no test depends on another having run.
 */
#include "calibration/CalImport.h"
#include "calibration/Correction.h"
#include "calibration/GridConversion.h"
#include "calibration/GridFile.h"
#include "measure/LevelConversion.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// Lets RangeFlag be the type of a test column in conversion_data. The macro has to stand at global
// scope, outside the unnamed namespace, and before the first use of the type in addColumn or
// QFETCH.
Q_DECLARE_METATYPE(RangeFlag)

namespace {

// The text rows below spell the same day out as a string, so changing it here means changing them
// as well.
const QDate Day(2025, 3, 14);

// Three frequencies with levels of their own: 100 MHz and 1 GHz at 40 counts per dB, 10 GHz at
// 30 counts per dB over other levels.
FrequencyGrid ExampleGrid() {
    // Points are collected flat, each carrying its own frequency; BuildGrid is what groups them
    // into one column per frequency. Tests index the result by ascending frequency: 0 is 100 MHz,
    // 1 is 1 GHz, 2 is 10 GHz.
    std::vector<GridPoint> points;
    const auto add = [&points](double hz, double level, double count) {
        points.push_back({hz, level, count, Day, QStringLiteral("generator")});
    };
    add(100e6, -60, 1000);
    add(100e6, -20, 2600);
    add(100e6, 0, 3400);
    add(1e9, -60, 800);
    add(1e9, -20, 2400);
    add(1e9, 0, 3200);
    add(10e9, -50, 1000);
    add(10e9, -10, 2200);
    // The 0.1 is the grid's uncertainty in dB, which the conversion test expects back in
    // calibrationUncertaintyDb.
    GridBuild built = BuildGrid(points, 0.1);
    // The grid is dereferenced without a check, so the points above must go on passing BuildGrid:
    // at least two per frequency, with counts that rise with the level.
    return *built.grid;
}

// Returns the full path, which stays usable only while the caller's QTemporaryDir lives, since
// that removes the folder when destroyed. The bytes go out unchanged, without text mode, so that a
// test decides itself between LF and CR LF.
QString WriteText(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    // A failed or short write ends the whole run through qFatal, because a damaged input would
    // otherwise show up as a misleading reader error. The file is closed when it goes out of scope
    // on return, so the caller reads complete contents.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

const QByteArray Head = "# format: wattline-frequency-calibration\n# version: 1\n"
                        "frequency_hz,level_dbm,count,date,reference\n";

// A grid of `frequencies` frequencies, two points each.
QByteArray ManyFrequencies(int frequencies) {
    QByteArray text = Head;
    for (int i = 0; i < frequencies; ++i) {
        const QByteArray hz = QByteArray::number(1'000'000 + 1000 * i);
        text += hz + ",-40,1000,2025-03-14,g\n" + hz + ",0,2600,2025-03-14,g\n";
    }
    return text;
}

} // namespace

// QtTest runs each private slot as a test of its own, and runs a slot once per row where a _data
// slot of the same name exists. A new test therefore has to be a private slot, and the names and
// types in QFETCH have to match the columns added.
class TestFrequencyGrid : public QObject {
    Q_OBJECT
private slots:
    // Worked examples on ExampleGrid: within a frequency, between frequencies in log(f), outside
    // the grid, and beyond a frequency's points.
    void conversion_data() {
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("count");
        QTest::addColumn<double>("level");
        QTest::addColumn<RangeFlag>("flag");
        QTest::addColumn<bool>("outside");
        QTest::addColumn<double>("nearestDb");
        QTest::addColumn<double>("ratio");
        // The geometric mean of 100 MHz and 1 GHz, about 316 MHz, is the middle in log(f).
        // Interpolation linear in f would put the middle at 550 MHz and give another level.
        const double decadeMiddle = std::sqrt(100e6 * 1e9);
        // Count 1800 lies 800 above the point at -60 dBm, and 800 / 40 is 20 dB, hence -40 dBm.
        // Both neighbouring points, -60 and -20 dBm, are then 20 dB away.
        QTest::newRow("on 100 MHz, between points")
            << 100e6 << 1800.0 << -40.0 << RangeFlag::None << false << 20.0 << 1.0;
        QTest::newRow("on 100 MHz, on a point")
            << 100e6 << 2600.0 << -20.0 << RangeFlag::None << false << 0.0 << 1.0;
        QTest::newRow("on 1 GHz") << 1e9 << 1800.0 << -35.0 << RangeFlag::None << false << 15.0
                                  << 1.0;
        // Each neighbour converts the count first and the levels are then averaged: 1800 reads -40
        // dBm at 100 MHz and -35 dBm at 1 GHz, giving -37.5. The expected distance of 20 dB
        // belongs to the -40 dBm reading on its own column; -37.5 itself would be 17.5 dB from
        // -20.
        QTest::newRow("half way in log(f)") << decadeMiddle << 1800.0 << -37.5 << RangeFlag::None
                                            << false << 20.0 << std::sqrt(10.0);
        // 10^8.25 Hz is a quarter of the decade above 100 MHz, so a quarter of the 5 dB difference
        // is added: -40 + 1.25 = -38.75 dBm.
        QTest::newRow("a quarter of the way in log(f)")
            << std::pow(10.0, 8.25) << 1800.0 << -38.75 << RangeFlag::None << false << 20.0
            << std::pow(10.0, 0.25);
        // Count 2000 reads -60 + 1200 / 40 = -30 dBm at 1 GHz and -50 + 1000 / 30 = -16.67 dBm at
        // 10 GHz, so the mean is -23.33 dBm. The two columns share neither levels nor slope, which
        // shows that points are not paired by index or level.
        QTest::newRow("between, levels of their own")
            << std::sqrt(1e9 * 10e9) << 2000.0 << (-30.0 + (-50.0 + 1000.0 / 30.0)) / 2.0
            << RangeFlag::None << false << 10.0 << std::sqrt(10.0);
        // Outside the grid the end frequency's column is used as it stands, with no extrapolation
        // in frequency: 50 MHz reads as 100 MHz does. The ratio is the larger frequency over the
        // smaller, so it is 2 here as well as at 20 GHz, not 0.5.
        QTest::newRow("below the grid")
            << 50e6 << 1800.0 << -40.0 << RangeFlag::None << true << 20.0 << 2.0;
        QTest::newRow("above the grid") << 20e9 << 1800.0 << -50.0 + 800.0 / 30.0 << RangeFlag::None
                                        << true << 40.0 - 800.0 / 30.0 << 2.0;
        // Beyond the end points the level goes on along the last slope and the flag tells of it:
        // 3500 is 100 counts over 3400, so 100 / 40 = 2.5 dB above 0 dBm.
        QTest::newRow("over the top point")
            << 100e6 << 3500.0 << 2.5 << RangeFlag::Over << false << 2.5 << 1.0;
        QTest::newRow("under the bottom point")
            << 1e9 << 700.0 << -62.5 << RangeFlag::Under << false << 2.5 << 1.0;
        QTest::newRow("full scale")
            << 100e6 << 4095.0 << 17.375 << RangeFlag::Over << false << 17.375 << 1.0;
        QTest::newRow("count 0") << 100e6 << 0.0 << -85.0 << RangeFlag::Under << false << 25.0
                                 << 1.0;
        // Count 3300 is within the points at 100 MHz (-2.5 dBm) but over the top at 1 GHz (+2.5
        // dBm). The mean of 0 dBm looks ordinary, so the flag has to be raised when just one
        // neighbour is over.
        QTest::newRow("over at one neighbour only")
            << decadeMiddle << 3300.0 << 0.0 << RangeFlag::Over << false << 2.5 << std::sqrt(10.0);
        // The flag concerns the count and the outside mark concerns the frequency, so both can be
        // set at once: 2300 is 100 counts over the 10 GHz column's top point, and 20 GHz is above
        // the grid.
        QTest::newRow("outside and over") << 20e9 << 2300.0 << -10.0 + 100.0 / 30.0
                                          << RangeFlag::Over << true << 100.0 / 30.0 << 2.0;
    }
    void conversion() {
        QFETCH(double, hz);
        QFETCH(double, count);
        QFETCH(double, level);
        QFETCH(RangeFlag, flag);
        QFETCH(bool, outside);
        QFETCH(double, nearestDb);
        QFETCH(double, ratio);
        const Correction c = GridCorrection(ExampleGrid(), count, hz);
        QVERIFY(c.levelDbm.has_value());
        // A tolerance is used because the level is held as a float, while the expected value is a
        // double. For the distance below, QCOMPARE's relative comparison would also demand an
        // exact match where 0 is expected, as in the row on a point.
        QVERIFY2(std::fabs(static_cast<double>(*c.levelDbm) - level) < 1e-4,
                 qPrintable(QString::number(static_cast<double>(*c.levelDbm))));
        QCOMPARE(c.flag, flag);
        QCOMPARE(c.outsideCalibration, outside);
        QCOMPARE(c.mode, CalibrationMode::Grid);
        // The correction reports the frequency asked for, even when the level came from a grid
        // frequency elsewhere, such as 100 MHz for 50 MHz.
        QCOMPARE(c.frequencyHz, hz);
        QCOMPARE(c.calibrationUncertaintyDb, 0.1);
        QVERIFY(c.nearest.has_value());
        QVERIFY2(std::fabs(c.nearest->levelDb - nearestDb) < 1e-4,
                 qPrintable(QString::number(c.nearest->levelDb)));
        QVERIFY2(std::fabs(c.nearest->frequencyRatio - ratio) < 1e-9,
                 qPrintable(QString::number(c.nearest->frequencyRatio)));
    }

    // A grid made by hand past BuildGrid's checks gives no level rather than reading out of
    // bounds or dividing by nothing.
    void uncheckedGridsGiveNoLevel_data() {
        QTest::addColumn<int>("shape");
        QTest::newRow("no frequencies") << 0;
        QTest::newRow("one point") << 1;
        QTest::newRow("flat counts") << 2;
    }
    void uncheckedGridsGiveNoLevel() {
        QFETCH(int, shape);
        FrequencyGrid grid;
        // Shape 0 leaves the grid empty, shape 1 gives one frequency a single point, and shape 2
        // adds a second point with the same count, which makes the slope's divisor zero.
        if (shape > 0) {
            GridFrequency column{1e9, {{1e9, -60, 800, Day, QString()}}};
            if (shape == 2) {
                column.points.push_back({1e9, -20, 800, Day, QString()});
            }
            grid.frequencies.push_back(column);
        }
        // Below, on and above the only frequency, so that each way of choosing a column meets the
        // malformed grid.
        for (const double hz : {1e8, 1e9, 1e10}) {
            const Correction c = GridCorrection(grid, 800.0, hz);
            QVERIFY(!c.levelDbm.has_value());
            QCOMPARE(c.mode, CalibrationMode::Grid);
        }
    }

    // The conversion in use: the grid when one is loaded, otherwise the range's rule as before.
    void correctionFollowsTheCalibrationInUse() {
        SharedState state;
        for (size_t k = 0; k < state.CalTable.size(); ++k) {
            // A table with 40 counts per dB from 200 upward: count 1010 falls at entry 20.25,
            // which is 20.25 dB above -80 dBm, or -59.75 dBm.
            state.CalTable[k] = static_cast<float>(200 + 40 * k);
        }
        // The two quick points agree with the slope, since (2519 - 913) / 40.15 = 40 dB. Count
        // 1010 thus gives -40 + 97 / 40.15 = -37.58 dBm from either point.
        state.ActiveZero = 2519.0f;
        state.ActiveMinus40 = 913.0f;
        state.CountsPerDb = 40.15f;
        state.FrequencyHz = 100e6;
        for (const int rule : {0, 1}) {
            const Correction byRange = Correct(state, rule, 1010.0f);
            QCOMPARE(byRange.levelDbm, LevelByRule(state, rule, 1010.0f));
            QCOMPARE(byRange.mode, rule == 1 ? CalibrationMode::Table : CalibrationMode::Quick);
            // The table's points are its whole dBm (-59.75 dBm is 0.25 dB from one), the quick
            // points 0 and -40 dBm (-37.58 dBm is 2.42 dB from the lower); no frequency term.
            QVERIFY(byRange.nearest.has_value());
            const double level = static_cast<double>(*byRange.levelDbm);
            QCOMPARE(byRange.nearest->levelDb,
                     rule == 1 ? std::fabs(level - std::round(level)) : std::fabs(level + 40.0));
            // The lower bounds make sure the example really lies off a calibration point; on one,
            // the comparison above would hold with a distance of zero and prove little.
            QVERIFY(byRange.nearest->levelDb > (rule == 1 ? 0.2 : 2.4));
            QCOMPARE(byRange.nearest->frequencyRatio, 1.0);
            QCOMPARE(byRange.calibrationUncertaintyDb, DefaultCalibrationUncertaintyDb);
            QVERIFY(!byRange.outsideCalibration);
        }
        // Setting the grid is the only change to the state: the table and the quick points stay
        // filled in, so what follows shows that the grid takes precedence over them.
        state.Grid = std::make_shared<const FrequencyGrid>(ExampleGrid());
        const Correction byGrid = Correct(state, 1, 1800.0f);
        QCOMPARE(byGrid.mode, CalibrationMode::Grid);
        QCOMPARE(*byGrid.levelDbm, -40.0f);
        state.FrequencyHz = 1e9;
        // Rule 0 is passed here and 1 above, to show that the rule no longer matters. The level
        // settles it too: count 1800 would read -40 dBm by the table and about -17.9 dBm by the
        // quick points, while the grid at 1 GHz gives -35.
        QCOMPARE(*Correct(state, 0, 1800.0f).levelDbm, -35.0f);
    }

    // The file as documented: header block, column line, one point per line by frequency and
    // level, a reference with a comma or a quote quoted.
    void writtenText() {
        // The 433 MHz points are given with the higher level first, so the expected text also
        // proves the sorting. The last two have no reference, which must still leave the closing
        // comma so that the row keeps five fields.
        std::vector<GridPoint> points{
            {433e6, 0, 3400.25, Day, QStringLiteral("NRP-Z21, s/n \"7\"")},
            {433e6, -40, 1800, Day, QStringLiteral("generator")},
            {1.296e9, -40, 1750.5, QDate(2024, 12, 1), QString()},
            {1.296e9, -10, 2900, QDate(2024, 12, 1), QString()},
        };
        GridBuild built = BuildGrid(points, 0.25);
        QVERIFY(built.grid);
        // The list passed here becomes extra comment lines after the header keys and before the
        // column line, where a reader skips them.
        QCOMPARE(GridFileText(*built.grid, {QStringLiteral("bench 3")}),
                 QByteArray("# format: wattline-frequency-calibration\n"
                            "# version: 1\n"
                            "# uncertainty_db: 0.25\n"
                            "# bench 3\n"
                            "frequency_hz,level_dbm,count,date,reference\n"
                            "433000000,-40,1800,2025-03-14,generator\n"
                            "433000000,0,3400.25,2025-03-14,\"NRP-Z21, s/n \"\"7\"\"\"\n"
                            "1296000000,-40,1750.5,2024-12-01,\n"
                            "1296000000,-10,2900,2024-12-01,\n"));
    }

    void writeAndReadBack() {
        QTemporaryDir dir;
        FrequencyGrid grid = ExampleGrid();
        grid.uncertaintyDb = 0.35;
        // The edited values are the ones a careless writer would lose: a reference needing quotes,
        // a count with three decimals and an uncertainty other than the default.
        grid.frequencies[1].points[0].reference = QStringLiteral("meter, \"A\"");
        grid.frequencies[2].points[1].count = 2200.125;
        const QString path = dir.filePath(QStringLiteral("grid.fcal"));
        QVERIFY(WriteGridFile(path, grid).ok);
        const GridRead read = ReadGridFile(path);
        QVERIFY2(read.grid, qPrintable(read.error));
        QCOMPARE(read.grid->uncertaintyDb, 0.35);
        QCOMPARE(read.grid->frequencies.size(), grid.frequencies.size());
        for (std::size_t f = 0; f < grid.frequencies.size(); ++f) {
            const auto& want = grid.frequencies[f].points;
            const auto& got = read.grid->frequencies[f].points;
            QCOMPARE(got.size(), want.size());
            for (std::size_t p = 0; p < want.size(); ++p) {
                QCOMPARE(got[p].frequencyHz, want[p].frequencyHz);
                // QCOMPARE compares doubles by relative difference, so the level 0 dBm has to come
                // back as exactly 0.
                QCOMPARE(got[p].levelDbm, want[p].levelDbm);
                QCOMPARE(got[p].count, want[p].count);
                QCOMPARE(got[p].date, want[p].date);
                QCOMPARE(got[p].reference, want[p].reference);
            }
        }
    }

    // What a reader accepts beyond what the writer writes: CR LF, blank and comment lines, points
    // in any order, unknown header keys, quoted numbers, no uncertainty line.
    void lenientReading() {
        QTemporaryDir dir;
        // The higher point comes first and the same frequency is spelled once as 1e9 and once as
        // quoted digits. Both must land in one column sorted by level, which is why points[0] is
        // the row written last.
        const QString path = WriteText(dir, QStringLiteral("lenient.fcal"),
                                       "# format: wattline-frequency-calibration\r\n"
                                       "# written by hand\r\n"
                                       "# operator: someone\r\n"
                                       "\r\n"
                                       "# version: 1\r\n"
                                       "frequency_hz,level_dbm,count,date,reference\r\n"
                                       "1e9, 0 ,3200,2025-03-14,generator\r\n"
                                       "\r\n"
                                       "# the lower point\r\n"
                                       "\"1000000000\",-60,800,2025-03-14,\"gen, 2\"\r\n");
        const GridRead read = ReadGridFile(path);
        QVERIFY2(read.grid, qPrintable(read.error));
        QCOMPARE(read.grid->uncertaintyDb, FrequencyGrid::DefaultUncertaintyDb);
        QCOMPARE(read.grid->frequencies.size(), std::size_t{1});
        const auto& points = read.grid->frequencies[0].points;
        QCOMPARE(points.size(), std::size_t{2});
        QCOMPARE(points[0].levelDbm, -60.0);
        QCOMPARE(points[0].reference, QStringLiteral("gen, 2"));
        QCOMPARE(points[1].count, 3200.0);
    }

    // Every refusal names the file and, where one is to blame, the line.
    void refusedFiles_data() {
        QTest::addColumn<QByteArray>("text");
        // A plain literal streamed into a row becomes a QString, which suits this column. The text
        // column is a QByteArray, so literals meant for it are wrapped or joined to one.
        QTest::addColumn<QString>("error");
        const QByteArray row1 = "100000000,-60,1000,2025-03-14,g\n";
        QTest::newRow("empty") << QByteArray() << ": the file is empty";
        QTest::newRow("another format")
            << QByteArray("frequency_hz,level_dbm,count,date,reference\n" + row1)
            << ", line 1: this is not a frequency calibration file";
        QTest::newRow("no version") << QByteArray("# format: wattline-frequency-calibration\n"
                                                  "frequency_hz,level_dbm,count,date,reference\n")
                                    << ", line 2: the header gives no \"# version:\"";
        QTest::newRow("later version")
            << QByteArray("# format: wattline-frequency-calibration\n# version: 2\n"
                          "frequency_hz,level_dbm,count,date,reference\n")
            << ", line 3: the file is written in version 2 of the format; this Wattline reads "
               "version 1";
        QTest::newRow("version not a number")
            << QByteArray("# format: wattline-frequency-calibration\n# version: one\n")
            << ", line 2: the version \"one\" is not a whole number above 0";
        QTest::newRow("negative uncertainty")
            << QByteArray("# format: wattline-frequency-calibration\n# version: 1\n"
                          "# uncertainty_db: -0.5\n")
            << ", line 3: the uncertainty -0.5 dB is not one from 0 to 20 dB";
        QTest::newRow("text in the header")
            << QByteArray("# format: wattline-frequency-calibration\n# version: 1\nhello\n")
            << ", line 3: the header must end in the column line";
        QTest::newRow("no column line")
            << QByteArray("# format: wattline-frequency-calibration\n# version: 1\n")
            << ": the file ends before the column line";
        QTest::newRow("four fields") << Head + "100000000,-60,1000,2025-03-14\n"
                                     << ", line 4: 4 fields where a point has 5";
        QTest::newRow("frequency not a number")
            << Head + "100 MHz,-60,1000,2025-03-14,g\n"
            << ", line 4: the frequency \"100 MHz\" is not a number";
        // Number parsers commonly accept "nan" and "inf", so the reader has to turn them away
        // itself; a NaN would also make every ordering comparison of counts false.
        QTest::newRow("count nan") << Head + "100000000,-60,nan,2025-03-14,g\n"
                                   << ", line 4: the count \"nan\" is not a number";
        QTest::newRow("level inf") << Head + "100000000,inf,1000,2025-03-14,g\n"
                                   << ", line 4: the level \"inf\" is not a number";
        QTest::newRow("no such date") << Head + "100000000,-60,1000,2025-02-30,g\n"
                                      << ", line 4: the date \"2025-02-30\" is not a date";
        QTest::newRow("frequency too low")
            << Head + "10,-60,1000,2025-03-14,g\n"
            << ", line 4: the frequency 10 Hz is not one from 1 kHz to 100 GHz";
        QTest::newRow("count past full scale")
            << Head + "100000000,-60,5000,2025-03-14,g\n"
            << ", line 4: the count 5000 is not one from 0 to 4095";
        QTest::newRow("open quote") << Head + "100000000,-60,1000,2025-03-14,\"g\n"
                                    << ", line 4: a quoted field is not closed";
        // The fields before the reference take 30 bytes, so the line is 1130 bytes long, past the
        // limit of 1024.
        QTest::newRow("long line")
            << Head + "100000000,-60,1000,2025-03-14," + QByteArray(1100, 'x') + "\n"
            << ", line 4: the line is longer than 1024 bytes";
        QTest::newRow("counts that fall")
            << Head + row1 +
                   "100000000,-40,1500,2025-03-14,g\n"
                   "100000000,-20,1400,2025-03-14,g\n"
            << ", line 6: at 100 MHz the count 1400 at -20 dBm is not above the count 1500 at "
               "-40 dBm: counts must rise with the level";
        QTest::newRow("a level twice") << Head + row1 + "100000000,-60,1200,2025-03-14,g\n"
                                       << ", line 5: 100 MHz has the level -60 dBm twice";
        QTest::newRow("one point")
            << Head + row1 + "2e8,-60,1000,2025-03-14,g\n" + "100000000,-20,2600,2025-03-14,g\n"
            << ", line 5: 200 MHz has only one point";
        QTest::newRow("no points") << Head << ": the grid has no points";
        QTest::newRow("too many frequencies")
            << ManyFrequencies(FrequencyGrid::MaxFrequencies + 1)
            << ", line 2004: the grid has more than 1000 frequencies";
    }
    void refusedFiles() {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = WriteText(dir, QStringLiteral("bad.fcal"), text);
        const GridRead read = ReadGridFile(path);
        QVERIFY(!read.grid);
        // Only the start of the message is compared, so a row may leave out how the message goes
        // on. The path comes first in each expected text.
        QVERIFY2(read.error.startsWith(path + error), qPrintable(read.error));
    }

    void unreadableFiles() {
        QTemporaryDir dir;
        const GridRead missing = ReadGridFile(dir.filePath(QStringLiteral("none.fcal")));
        QVERIFY(!missing.grid);
        QVERIFY2(missing.error.contains(QStringLiteral("none.fcal: cannot be opened")),
                 qPrintable(missing.error));
        const GridRead folder = ReadGridFile(dir.path());
        QVERIFY(!folder.grid);
        QVERIFY2(folder.error.contains(QStringLiteral("it is not a regular file")),
                 qPrintable(folder.error));
    }

    void fiveHundredFrequenciesLoad() {
        QTemporaryDir dir;
        const GridRead read = ReadGridFile(WriteText(dir, "many.fcal", ManyFrequencies(500)));
        QVERIFY2(read.grid, qPrintable(read.error));
        QCOMPARE(read.grid->frequencies.size(), std::size_t{500});
        // Two points for each of the 500 frequencies.
        QCOMPARE(read.grid->PointCount(), std::size_t{1000});
    }

    // A grid is saved whole or not at all: a failed save leaves what was there.
    void failedWriteKeepsTheOldFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kept.fcal"));
        QVERIFY(WriteGridFile(path, ExampleGrid()).ok);
        const QByteArray before = FileBytes(path);
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        // A folder already bears this name, and the second save further down names a parent folder
        // that does not exist. Both fail whatever permissions the user running the tests has.
        const CalWriteResult onFolder =
            WriteGridFile(dir.filePath(QStringLiteral("folder")), ExampleGrid());
        QVERIFY(!onFolder.ok);
        QVERIFY(!onFolder.description.isEmpty());
        const CalWriteResult noFolder =
            WriteGridFile(dir.filePath(QStringLiteral("no/such/kept.fcal")), ExampleGrid());
        QVERIFY(!noFolder.ok);
        QCOMPARE(FileBytes(path), before);
    }

    // A calibration file's four ranges become four frequencies of 94 points each.
    void importCalFile() {
        // Frequencies are given in range order, and since they ascend, index 2 of the grid is
        // range 3, as the reference checked below says.
        const GridRead read = ImportCalFile(Fixture(QStringLiteral("default.cal")),
                                            {50e6, 433e6, 1.296e9, 2.4e9}, Day, 0.2);
        QVERIFY2(read.grid, qPrintable(read.error));
        const FrequencyGrid& grid = *read.grid;
        QCOMPARE(grid.uncertaintyDb, 0.2);
        QCOMPARE(grid.frequencies.size(), std::size_t{4});
        QCOMPARE(grid.frequencies[2].frequencyHz, 1.296e9);
        const std::vector<GridPoint>& points = grid.frequencies[2].points;
        QCOMPARE(points.size(), std::size_t{94});
        QCOMPARE(points.front().levelDbm, -80.0);
        QCOMPARE(points.back().levelDbm, 13.0);
        // Entry k stands for -80 + k dBm, so entry 60 is -20 dBm and the last, entry 93, is 13
        // dBm.
        QCOMPARE(points[60].count, 2600.0);
        QCOMPARE(points[60].date, Day);
        QCOMPARE(points[60].reference, QStringLiteral("default.cal, Range 3"));
        // On the imported grid the table's own examples read as the table reads them.
        QCOMPARE(*GridCorrection(grid, 1010.0, 433e6).levelDbm, -59.75f);
    }

    void refusedImports_data() {
        QTest::addColumn<QString>("fixture");
        // Only range 2's frequency varies between rows: 433 MHz is harmless, while 50 MHz collides
        // with the value fixed for range 1.
        QTest::addColumn<double>("range2Hz");
        QTest::addColumn<QString>("error");
        QTest::newRow("a count that is no number")
            << "abc_in_column3.cal" << 433e6
            << ", range 3 at -70 dBm: the count \"abc\" is not a number";
        QTest::newRow("two ranges on one frequency")
            << "default.cal" << 50e6
            << ": ranges 1 and 2 are both given 50 MHz; each range needs a frequency of its own";
        QTest::newRow("a short file") << "fifty_rows.cal" << 433e6 << ": the file ends after 50";
    }
    void refusedImports() {
        QFETCH(QString, fixture);
        QFETCH(double, range2Hz);
        QFETCH(QString, error);
        const QString path = Fixture(fixture);
        const GridRead read = ImportCalFile(path, {50e6, range2Hz, 1.296e9, 2.4e9}, Day);
        QVERIFY(!read.grid);
        QVERIFY2(read.error.startsWith(path + error), qPrintable(read.error));
    }

    void importRefusesCountsThatDoNotRise() {
        QTemporaryDir dir;
        QByteArray text = "A,B,C,D\r\n";
        // Row k stands for -80 + k dBm. The first three columns rise all the way to 200 + 40 x 93
        // = 3920, so only the fourth can be refused.
        for (int k = 0; k < 94; ++k) {
            // Range 4 saturates at 3000 counts from -20 dBm on.
            const int count = 200 + 40 * k;
            // The fourth column reaches 2600 at k = 60, which is -20 dBm, and stays there. Row 61
            // would be 2640 but is held at 2600, so the first pair that does not rise is -20 and
            // -19 dBm, as the error says.
            text += QByteArray::number(count) + ',' + QByteArray::number(count) + ',' +
                    QByteArray::number(count) + ',' + QByteArray::number(std::min(count, 2600)) +
                    "\r\n";
        }
        const QString path = WriteText(dir, QStringLiteral("flat.cal"), text);
        const GridRead read = ImportCalFile(path, {50e6, 433e6, 1.296e9, 2.4e9}, Day);
        QVERIFY(!read.grid);
        QVERIFY2(read.error.startsWith(path + QStringLiteral(", range 4: at 2.4 GHz the count 2600 "
                                                             "at -19 dBm is not above the count "
                                                             "2600 at -20 dBm")),
                 qPrintable(read.error));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc output included after
// it is required because a class with Q_OBJECT is defined in a source file rather than a header.
QTEST_GUILESS_MAIN(TestFrequencyGrid)
#include "test_frequency_grid.moc"
