#include "measure/Capture.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

using Levels = std::vector<double>;
Q_DECLARE_METATYPE(Levels)
Q_DECLARE_METATYPE(TriggerEdge)
Q_DECLARE_METATYPE(CaptureSetup)

namespace {

// A reading that measured nothing, in a row of levels.
constexpr double Gap = std::numeric_limits<double>::quiet_NaN();
constexpr qint64 StepUs = 100;

CaptureSetup Setup(TriggerEdge edge, double levelDbm, double hysteresisDb, int readings,
                   double preTriggerPercent) {
    CaptureSetup setup;
    setup.edge = edge;
    setup.levelDbm = levelDbm;
    setup.hysteresisDb = hysteresisDb;
    setup.readings = readings;
    setup.preTriggerPercent = preTriggerPercent;
    return setup;
}

// Reading i at i * StepUs.
void Feed(Capture& capture, const Levels& levels, std::size_t from = 0) {
    for (std::size_t i = from; i < levels.size(); ++i) {
        capture.Add(static_cast<qint64>(i) * StepUs, levels[i]);
    }
}

// -40 dBm up to reading `at`, -10 dBm from there on.
Levels StepUpAt(int at, int length) {
    Levels levels(static_cast<std::size_t>(length), -40.0);
    for (int i = at; i < length; ++i) {
        levels[static_cast<std::size_t>(i)] = -10.0 + 0.001 * i;
    }
    return levels;
}

} // namespace

class TestCapture : public QObject {
    Q_OBJECT
private slots:
    // Which reading triggers a one-reading capture at -20 dBm: -1 for none.
    void edges_data() {
        QTest::addColumn<TriggerEdge>("edge");
        QTest::addColumn<double>("hysteresisDb");
        QTest::addColumn<Levels>("levels");
        QTest::addColumn<int>("trigger");
        const auto rising = TriggerEdge::Rising;
        const auto falling = TriggerEdge::Falling;
        QTest::newRow("rising from below") << rising << 0.0 << Levels{-30, -30, -10} << 2;
        QTest::newRow("rising onto the level") << rising << 0.0 << Levels{-30, -20} << 1;
        QTest::newRow("rising short of the level") << rising << 0.0 << Levels{-30, -20.001} << -1;
        QTest::newRow("rising, above from the start")
            << rising << 0.0 << Levels{-10, -10, -30, -10} << 3;
        QTest::newRow("rising ignores a fall") << rising << 0.0 << Levels{-10, -30} << -1;
        QTest::newRow("falling from above") << falling << 0.0 << Levels{-10, -10, -30} << 2;
        QTest::newRow("falling onto the level") << falling << 0.0 << Levels{-10, -20} << 1;
        QTest::newRow("falling, below from the start")
            << falling << 0.0 << Levels{-30, -10, -30} << 2;
        QTest::newRow("falling ignores a rise") << falling << 0.0 << Levels{-30, -10} << -1;
        // 3 dB of hysteresis: a rise counts from below -23 dBm, a fall from above -17 dBm.
        QTest::newRow("rising, hysteresis not cleared")
            << rising << 3.0 << Levels{-22, -19, -21, -24, -19} << 4;
        QTest::newRow("rising, within the band stays primed")
            << rising << 3.0 << Levels{-24, -22, -21, -19} << 3;
        QTest::newRow("falling, hysteresis not cleared")
            << falling << 3.0 << Levels{-18, -21, -16, -21} << 3;
        QTest::newRow("rising, a gap between") << rising << 0.0 << Levels{-30, Gap, -10} << -1;
        QTest::newRow("rising, below again after the gap")
            << rising << 0.0 << Levels{-30, Gap, -30, -10} << 3;
        QTest::newRow("falling, a gap between") << falling << 0.0 << Levels{-10, Gap, -30} << -1;
    }
    void edges() {
        QFETCH(TriggerEdge, edge);
        QFETCH(double, hysteresisDb);
        QFETCH(Levels, levels);
        QFETCH(int, trigger);
        Capture capture;
        QVERIFY(capture.Arm(Setup(edge, -20.0, hysteresisDb, 1, 0.0)));
        Feed(capture, levels);
        if (trigger < 0) {
            QCOMPARE(capture.GetState(), Capture::State::Armed);
            QVERIFY(!capture.TriggerTimeUs());
            QVERIFY(capture.Points().empty());
            return;
        }
        QCOMPARE(capture.GetState(), Capture::State::Complete);
        QCOMPARE(capture.TriggerTimeUs(), std::optional<qint64>(trigger * StepUs));
        QCOMPARE(capture.Points().size(), std::size_t{1});
        QCOMPARE(capture.Points()[0].offsetUs, qint64{0});
        QCOMPARE(capture.Points()[0].levelDbm, levels[static_cast<std::size_t>(trigger)]);
    }

    void preTriggerReadings_data() {
        QTest::addColumn<int>("readings");
        QTest::addColumn<double>("percent");
        QTest::addColumn<int>("before");
        QTest::newRow("none before") << 10 << 0.0 << 0;
        QTest::newRow("half before") << 10 << 50.0 << 5;
        QTest::newRow("all before: the trigger reading ends it") << 10 << 100.0 << 9;
        QTest::newRow("a half rounds up") << 3 << 50.0 << 2;
        QTest::newRow("one reading: the trigger alone") << 1 << 100.0 << 0;
        QTest::newRow("the most, an eighth before") << 100'000 << 12.5 << 12'500;
    }
    void preTriggerReadings() {
        QFETCH(int, readings);
        QFETCH(double, percent);
        QFETCH(int, before);
        CaptureSetup setup;
        setup.readings = readings;
        setup.preTriggerPercent = percent;
        QCOMPARE(setup.PreTriggerReadings(), before);
    }

    // Ten readings around a rise at reading 20: the pre-trigger share before it, the rest from
    // it on, each with its time from the trigger reading's; triggered, then complete once the
    // last is in.
    void recordAroundTheEdge_data() {
        QTest::addColumn<double>("percent");
        QTest::newRow("0 %") << 0.0;
        QTest::newRow("50 %") << 50.0;
        QTest::newRow("100 %") << 100.0;
    }
    void recordAroundTheEdge() {
        QFETCH(double, percent);
        constexpr int Readings = 10;
        constexpr int Edge = 20;
        const CaptureSetup setup = Setup(TriggerEdge::Rising, -20.0, 0.0, Readings, percent);
        const int before = setup.PreTriggerReadings();
        const Levels levels = StepUpAt(Edge, 40);
        Capture capture;
        QCOMPARE(capture.GetState(), Capture::State::Idle);
        QVERIFY(capture.Arm(setup));
        const int last = Edge + Readings - before - 1;
        for (int i = 0; i < 40; ++i) {
            capture.Add(i * StepUs, levels[static_cast<std::size_t>(i)]);
            const Capture::State expected = i < Edge   ? Capture::State::Armed
                                            : i < last ? Capture::State::Triggered
                                                       : Capture::State::Complete;
            QCOMPARE(capture.GetState(), expected);
            QCOMPARE(capture.Points().empty(), expected != Capture::State::Complete);
        }
        const std::vector<CapturePoint>& points = capture.Points();
        QCOMPARE(static_cast<int>(points.size()), Readings);
        for (int i = 0; i < Readings; ++i) {
            const int fed = Edge - before + i;
            QCOMPARE(points[static_cast<std::size_t>(i)].offsetUs, (fed - Edge) * StepUs);
            QCOMPARE(points[static_cast<std::size_t>(i)].levelDbm,
                     levels[static_cast<std::size_t>(fed)]);
        }
    }

    // The record always holds the readings asked for: an edge before the pre-trigger part has
    // filled is let go, the next one after it triggers.
    void edgeWaitsForThePreTriggerPart() {
        Capture capture;
        QVERIFY(capture.Arm(Setup(TriggerEdge::Rising, -20.0, 0.0, 10, 50.0)));
        Feed(capture, {-30, -10, -30, -30, -10, -30, -10, -10, -10, -10, -10, -10});
        QCOMPARE(capture.TriggerTimeUs(), std::optional<qint64>(6 * StepUs));
        QCOMPARE(capture.GetState(), Capture::State::Complete);
        QCOMPARE(capture.Points().front().offsetUs, -5 * StepUs);
        QCOMPARE(capture.Points().front().levelDbm, -10.0);
    }

    // Readings that measured nothing are not made up: the record is the readings measured, and
    // their times show the gap.
    void gapsStayGaps() {
        Capture capture;
        QVERIFY(capture.Arm(Setup(TriggerEdge::Rising, -20.0, 0.0, 6, 50.0)));
        Reading failed;
        failed.status = ReadingStatus::Failed;
        Reading measured;
        measured.status = ReadingStatus::Ok;
        const Levels levels{-30, -31, Gap, -32, -10, Gap, Gap, -11, -12, -13};
        for (std::size_t i = 0; i < levels.size(); ++i) {
            if (std::isnan(levels[i])) {
                failed.timeUs = static_cast<qint64>(i) * StepUs;
                capture.Add(failed);
            } else {
                measured.timeUs = static_cast<qint64>(i) * StepUs;
                measured.levelDbm = static_cast<float>(levels[i]);
                capture.Add(measured);
            }
        }
        QCOMPARE(capture.GetState(), Capture::State::Complete);
        std::vector<qint64> offsets;
        Levels kept;
        for (const CapturePoint& point : capture.Points()) {
            offsets.push_back(point.offsetUs / StepUs);
            kept.push_back(point.levelDbm);
        }
        QCOMPARE(offsets, (std::vector<qint64>{-4, -3, -1, 0, 3, 4}));
        QCOMPARE(kept, (Levels{-30, -31, -32, -10, -11, -12}));
    }

    // A setup out of bounds is refused and the capture goes on as it was.
    void setupBounds_data() {
        QTest::addColumn<CaptureSetup>("setup");
        QTest::addColumn<bool>("valid");
        const auto rising = TriggerEdge::Rising;
        QTest::newRow("no readings") << Setup(rising, -20, 0, 0, 10) << false;
        QTest::newRow("one reading") << Setup(rising, -20, 0, 1, 10) << true;
        QTest::newRow("the most") << Setup(rising, -20, 0, CaptureSetup::MaxReadings, 10) << true;
        QTest::newRow("one too many")
            << Setup(rising, -20, 0, CaptureSetup::MaxReadings + 1, 10) << false;
        QTest::newRow("share below 0 %") << Setup(rising, -20, 0, 10, -1) << false;
        QTest::newRow("share above 100 %") << Setup(rising, -20, 0, 10, 100.5) << false;
        QTest::newRow("share not a number") << Setup(rising, -20, 0, 10, Gap) << false;
        QTest::newRow("level not a number") << Setup(rising, Gap, 0, 10, 10) << false;
        QTest::newRow("level infinite")
            << Setup(rising, std::numeric_limits<double>::infinity(), 0, 10, 10) << false;
        QTest::newRow("negative hysteresis") << Setup(rising, -20, -1, 10, 10) << false;
    }
    void setupBounds() {
        QFETCH(CaptureSetup, setup);
        QFETCH(bool, valid);
        QCOMPARE(setup.Valid(), valid);
        Capture capture;
        QVERIFY(capture.Arm(Setup(TriggerEdge::Falling, -5.0, 0.0, 2, 0.0)));
        Feed(capture, {0.0, -10.0});
        QCOMPARE(capture.GetState(), Capture::State::Triggered);
        QCOMPARE(capture.Arm(setup), valid);
        if (valid) {
            QCOMPARE(capture.GetState(), Capture::State::Armed);
            QCOMPARE(capture.Setup().readings, setup.readings);
        } else {
            QCOMPARE(capture.GetState(), Capture::State::Triggered);
            QCOMPARE(capture.Setup().levelDbm, -5.0);
            capture.Add(500, -10.0);
            QCOMPARE(capture.Points().size(), std::size_t{2});
        }
    }

    // A trigger that never comes: armed for ever, with the ring holding only its share.
    void triggerThatNeverComes() {
        Capture capture;
        QVERIFY(capture.Arm(Setup(TriggerEdge::Rising, 0.0, 0.0, 1000, 50.0)));
        for (int i = 0; i < 200'000; ++i) {
            capture.Add(i, -30.0 + (i % 7));
        }
        QCOMPARE(capture.GetState(), Capture::State::Armed);
        QVERIFY(!capture.TriggerTimeUs());
        QVERIFY(capture.Points().empty());
        // Still watching: the edge comes at last and the newest 500 readings are before it.
        capture.Add(200'000, 1.0);
        QCOMPARE(capture.GetState(), Capture::State::Triggered);
        Feed(capture, Levels(499, 1.0));
        QCOMPARE(capture.GetState(), Capture::State::Complete);
        QCOMPARE(capture.Points().front().offsetUs, qint64{-500});
    }

    // Re-arming starts afresh with the same setup: a new record from the next edge on.
    void rearmAndDisarm() {
        Capture capture;
        QVERIFY(!capture.Rearm());
        QCOMPARE(capture.GetState(), Capture::State::Idle);
        QVERIFY(capture.Arm(Setup(TriggerEdge::Rising, -20.0, 0.0, 2, 50.0)));
        Feed(capture, {-30, -10, -10, -10});
        QCOMPARE(capture.GetState(), Capture::State::Complete);
        QCOMPARE(capture.TriggerTimeUs(), std::optional<qint64>(StepUs));
        // Complete, it keeps its record whatever comes.
        capture.Add(1000, -50.0);
        QCOMPARE(capture.Points().back().levelDbm, -10.0);

        QVERIFY(capture.Rearm());
        QCOMPARE(capture.GetState(), Capture::State::Armed);
        QVERIFY(capture.Points().empty());
        QVERIFY(!capture.TriggerTimeUs());
        // The level before re-arming is forgotten: above at first, a rise needs a fall first.
        capture.Add(2000, -5.0);
        capture.Add(2100, -40.0);
        capture.Add(2200, -6.0);
        capture.Add(2300, -7.0);
        QCOMPARE(capture.GetState(), Capture::State::Complete);
        QCOMPARE(capture.TriggerTimeUs(), std::optional<qint64>(2200));
        QCOMPARE(capture.Points().front().offsetUs, qint64{-100});
        // The trigger reading was the last asked for: the one after it is not kept.
        QCOMPARE(capture.Points().size(), std::size_t{2});
        QCOMPARE(capture.Points().back().levelDbm, -6.0);

        capture.Disarm();
        QCOMPARE(capture.GetState(), Capture::State::Idle);
        QVERIFY(capture.Points().empty());
        Feed(capture, {-30, -10, -10});
        QCOMPARE(capture.GetState(), Capture::State::Idle);
    }
};

QTEST_GUILESS_MAIN(TestCapture)
#include "test_capture.moc"
