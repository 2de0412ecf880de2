// The automatic calibration report's picture: what it draws of used and unused points, how its
// axes are scaled, and that its file is written whole or not at all.

#include "support/TestSettingsHome.h"
#include "ui/CalibrationReportPlot.h"
#include "ui/PlotScale.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Points along a log detector's straight law, `frequencies` of them from 10 MHz up, with a
// little curvature so the residuals are not all zero.
std::vector<CalibrationPoint> LawPoints(int frequencies, bool used = true) {
    std::vector<CalibrationPoint> points;
    for (int f = 0; f < frequencies; ++f) {
        for (double level = -60.0; level <= 0.0; level += 5.0) {
            CalibrationPoint point;
            point.frequencyHz = 10e6 * (f + 1);
            point.setLevelDbm = level;
            point.count = 2600.0 + 40.0 * level - 2.0 * f + 0.02 * level * level;
            point.readings = 100;
            point.used = used;
            points.push_back(point);
        }
    }
    return points;
}

const ReportHeading Heading{QDateTime(QDate(2027, 1, 3), QTime(14, 5)),
                            QStringLiteral("Test,Generator,0,1"), QString()};

bool Coloured(QRgb pixel) {
    return QColor(pixel).hsvSaturationF() > 0.4f;
}

// Coloured pixels of the picture, and of them the bluish and the reddish ones.
struct ColourCount {
    int coloured = 0;
    int blue = 0;
    int red = 0;
};
ColourCount CountColours(const QImage& image) {
    ColourCount count;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour(image.pixel(x, y));
            if (!Coloured(colour.rgb())) {
                continue;
            }
            ++count.coloured;
            const float hue = colour.hsvHueF();
            count.blue += hue > 0.55f && hue < 0.75f ? 1 : 0;
            count.red += hue < 0.05f || hue > 0.95f ? 1 : 0;
        }
    }
    return count;
}

} // namespace

class TestCalibrationReportPlot : public QObject {
    Q_OBJECT
private slots:
    void scalesAreRound_data();
    void scalesAreRound();
    void pictureColoursFrequencies_data();
    void pictureColoursFrequencies();
    void unusedPointsAreHollow();
    void fileIsWrittenWholeOrNotAtAll();
};

void TestCalibrationReportPlot::scalesAreRound_data() {
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("mostSteps");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("decimals");
    QTest::newRow("levels") << -57.3 << 3.2 << 12 << -60.0 << 10.0 << 10.0 << 0;
    QTest::newRow("levels fitting in fives") << -60.0 << 0.0 << 12 << -60.0 << 0.0 << 5.0 << 0;
    QTest::newRow("counts") << 0.0 << 4095.0 << 8 << 0.0 << 5000.0 << 1000.0 << 0;
    QTest::newRow("small residuals") << -0.1 << 0.1 << 6 << -0.1 << 0.1 << 0.05 << 2;
    QTest::newRow("reversed") << 3.0 << -3.0 << 6 << -3.0 << 3.0 << 1.0 << 0;
    QTest::newRow("no width") << 5.0 << 5.0 << 4 << 4.5 << 5.5 << 0.5 << 1;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1.0 << 4 << 0.0
                                  << 1.0 << 1.0 << 0;
}

void TestCalibrationReportPlot::scalesAreRound() {
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, mostSteps);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, step);
    QFETCH(int, decimals);
    const PlotScale scale = RoundScale(low, high, mostSteps);
    QCOMPARE(scale.low, from);
    QCOMPARE(scale.high, to);
    QCOMPARE(scale.step, step);
    QCOMPARE(scale.Decimals(), decimals);
    const std::vector<double> ticks = scale.Ticks();
    QCOMPARE(ticks.front(), from);
    QVERIFY(std::abs(ticks.back() - to) < step * 1e-9);
    QVERIFY(int(ticks.size()) - 1 <= mostSteps);
}

void TestCalibrationReportPlot::pictureColoursFrequencies_data() {
    QTest::addColumn<int>("frequencies");
    QTest::newRow("none measured") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("a few, named") << 4;
    QTest::newRow("many, on a colour scale") << 40;
}

void TestCalibrationReportPlot::pictureColoursFrequencies() {
    QFETCH(int, frequencies);
    const QImage image = ReportPlot(LawPoints(frequencies), Heading);
    QCOMPARE(image.size(), ReportPlotSize);
    const ColourCount count = CountColours(image);
    if (frequencies == 0) {
        QCOMPARE(count.coloured, 0);
        return;
    }
    QVERIFY(count.coloured > 1000);
    // The lowest frequency is blue; the highest red, when there is more than one.
    QVERIFY(count.blue > 100);
    QCOMPARE(count.red > 100, frequencies > 1);
}

void TestCalibrationReportPlot::unusedPointsAreHollow() {
    // Three points on one straight line: whether the middle one is used changes neither the
    // line drawn through the used ones nor the fit, only how its own marker is drawn.
    std::vector<CalibrationPoint> points(3);
    for (int i = 0; i < 3; ++i) {
        points[std::size_t(i)].frequencyHz = 100e6;
        points[std::size_t(i)].setLevelDbm = -60.0 + 30.0 * i;
        points[std::size_t(i)].count = 2000.0 * i;
    }
    const QImage filled = ReportPlot(points, Heading);
    points[1].used = false;
    const QImage hollow = ReportPlot(points, Heading);
    int emptied = 0;
    for (int y = 0; y < filled.height(); ++y) {
        for (int x = 0; x < filled.width(); ++x) {
            if (filled.pixel(x, y) == hollow.pixel(x, y)) {
                continue;
            }
            if (Coloured(filled.pixel(x, y)) && qGray(hollow.pixel(x, y)) > 240) {
                ++emptied;
            }
        }
    }
    // The marker's inside, in both panels, is white instead of coloured (its rim is smoothed).
    QVERIFY2(emptied >= 2 * 9, qPrintable(QString::number(emptied)));

    // Unused, every point is still drawn, without a line between them: far less colour.
    const ColourCount used = CountColours(ReportPlot(LawPoints(2, true), Heading));
    const ColourCount unused = CountColours(ReportPlot(LawPoints(2, false), Heading));
    QVERIFY(unused.coloured > 200);
    QVERIFY2(unused.coloured * 2 < used.coloured,
             qPrintable(QStringLiteral("%1 against %2").arg(unused.coloured).arg(used.coloured)));
}

void TestCalibrationReportPlot::fileIsWrittenWholeOrNotAtAll() {
    TestSettingsHome home;
    const QString path = QDir(home.workPath()).filePath(QStringLiteral("run.fcal.report.png"));
    QString error;
    QVERIFY2(WriteReportPlot(path, LawPoints(3), Heading, error), qPrintable(error));
    const QImage read(path);
    QCOMPARE(read.size(), ReportPlotSize);
    QCOMPARE(read.pixel(10, 10), ReportPlot(LawPoints(3), Heading).pixel(10, 10));

    const QString nowhere = QDir(home.workPath()).filePath(QStringLiteral("missing/run.png"));
    QVERIFY(!WriteReportPlot(nowhere, LawPoints(3), Heading, error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(nowhere));
    QCOMPARE(QDir(home.workPath()).entryList(QDir::Files),
             QStringList{QStringLiteral("run.fcal.report.png")});
}

// The picture needs no widgets: a plain QGuiApplication, as the program's headless parts have.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    TestCalibrationReportPlot test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_calibration_report_plot.moc"
