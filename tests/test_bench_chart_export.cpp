// The bench chart's PNG picture: it says when its right edge was, the unit of its levels and the
// offset they carry, for a picture looked at long after the run.
#include "support/ScriptedPrompts.h"
#include "support/TestSettingsHome.h"
#include "ui/BenchChart.h"

#include <QDateTime>
#include <QDir>
#include <QPushButton>
#include <QtTest>

namespace {

// 2026-03-14 15:09:26 local time.
qint64 EdgeMs() {
    return QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26)).toMSecsSinceEpoch();
}

QString EdgeText() {
    const int minutes = QDateTime::fromMSecsSinceEpoch(EdgeMs()).offsetFromUtc() / 60;
    return QStringLiteral("Right edge 2026-03-14 15:09:26 UTC%1%2:%3")
        .arg(minutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(std::abs(minutes) / 60, 2, 10, QLatin1Char('0'))
        .arg(std::abs(minutes) % 60, 2, 10, QLatin1Char('0'));
}

// Three minutes of readings ten a second up to the edge; the offset goes from `before` to `after`
// `changeAgeMs` before the edge (an empty offset is one not known).
void AddRun(BenchChart& chart, std::optional<double> before, std::optional<double> after,
            qint64 changeAgeMs) {
    for (qint64 ageMs = 180'000; ageMs >= 0; ageMs -= 100) {
        const std::optional<double> offset = ageMs > changeAgeMs ? before : after;
        chart.Add(EdgeMs() - ageMs, -20.0 + offset.value_or(0.0), offset);
    }
}

} // namespace

Q_DECLARE_METATYPE(std::optional<double>)

class TestBenchChartExport : public QObject {
    Q_OBJECT
private slots:
    // The default window shows the last minute: an offset changed before it is no longer shown.
    void captionSaysTimeUnitAndOffset_data() {
        QTest::addColumn<std::optional<double>>("before");
        QTest::addColumn<std::optional<double>>("after");
        QTest::addColumn<qint64>("changeAgeMs");
        QTest::addColumn<std::optional<double>>("referenceDbm");
        QTest::addColumn<QString>("rest");
        const std::optional<double> none;
        QTest::newRow("one offset") << std::optional(30.0) << std::optional(30.0) << qint64(0)
                                    << none << "level in dBm, offset 30.00 dB";
        QTest::newRow("offset changed in the window")
            << std::optional(10.0) << std::optional(30.0) << qint64(20'000) << none
            << "level in dBm, offsets 10.00 to 30.00 dB";
        QTest::newRow("offset changed before the window")
            << std::optional(10.0) << std::optional(-3.5) << qint64(90'000) << none
            << "level in dBm, offset -3.50 dB";
        QTest::newRow("relative") << std::optional(0.0) << std::optional(0.0) << qint64(0)
                                  << std::optional(-17.25)
                                  << "level in dB against -17.25 dBm, offset 0.00 dB";
        QTest::newRow("offset not known in the window")
            << std::optional(6.0) << none << qint64(20'000) << none << "level in dBm";
    }
    void captionSaysTimeUnitAndOffset() {
        QFETCH(std::optional<double>, before);
        QFETCH(std::optional<double>, after);
        QFETCH(qint64, changeAgeMs);
        QFETCH(std::optional<double>, referenceDbm);
        QFETCH(QString, rest);
        ScriptedPrompts prompts;
        BenchChart chart(prompts);
        chart.resize(900, 400);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        AddRun(chart, before, after, changeAgeMs);
        chart.Refresh(referenceDbm ? ReadoutUnit::Relative : ReadoutUnit::Dbm, referenceDbm);
        QCOMPARE(chart.Caption(), EdgeText() + QStringLiteral(", ") + rest);
    }

    // Export PNG… saves the chart as drawn with its caption painted on, at the chart's size;
    // a paused chart's picture tells the time of what it shows, not of the newest reading.
    void pictureCarriesTheCaption() {
        TestSettingsHome home;
        ScriptedPrompts prompts;
        BenchChart chart(prompts);
        chart.resize(900, 400);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QCOMPARE(chart.Caption(), QStringLiteral("No readings, level in dBm"));
        AddRun(chart, 30.0, 30.0, 0);
        chart.Refresh(ReadoutUnit::Dbm, std::nullopt);
        const QString caption = chart.Caption();
        QVERIFY(caption.startsWith(EdgeText()));

        chart.findChild<QPushButton*>(QStringLiteral("cmdChartPause"))->click();
        chart.Add(EdgeMs() + 5000, 10.0, 30.0);
        chart.Refresh(ReadoutUnit::Dbm, std::nullopt);
        QCOMPARE(chart.Caption(), caption);

        prompts.files.push_back(QDir::current().filePath(QStringLiteral("chart")));
        chart.findChild<QPushButton*>(QStringLiteral("cmdChartExport"))->click();
        QVERIFY(prompts.shown.isEmpty());
        const QImage saved(QStringLiteral("chart.png"));
        const QImage plain = chart.findChild<QWidget*>(QStringLiteral("chartBenchLevel"))
                                 ->grab()
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(saved.size(), plain.size());
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32),
                 chart.Picture().convertToFormat(QImage::Format_RGB32));
        QVERIFY(saved.convertToFormat(QImage::Format_RGB32) != plain);
    }
};

QTEST_MAIN(TestBenchChartExport)
#include "test_bench_chart_export.moc"
