#include "meter/BatchAnswer.h"
#include "meter/Mpsse.h"
#include "state/MeterHold.h"
#include "state/SettingKeys.h"
#include "support/MeterBench.h"
#include "support/WindowBench.h"

#include <QtTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
// Plans the faults of one table row.
using FaultSetup = std::function<void(FaultPlan&)>;
Q_DECLARE_METATYPE(FaultSetup)

namespace {

// The meter bench with the converter taking its time in the engine's timeline; the link itself
// answers at once, so the tests wait for nothing.
struct FastBench : MeterBench {
    explicit FastBench(std::chrono::nanoseconds conversion = SerialAdc::TypicalConversionTime) {
        sim.Adc().SetConversionTime(conversion);
        OpenMeter();
    }
    BatchOutcome Take(const BatchPlan& plan, int inFlight = 1) {
        counts.assign(static_cast<std::size_t>(plan.cycles), 0);
        return link.TakeBatch(plan, counts, inFlight);
    }
    // The next batch written before the answer of the one ahead is read.
    BatchOutcome TakeAhead(const BatchPlan& plan) { return Take(plan, 2); }
    int32_t Waiting() {
        link.GetQueueStatus();
        return link.ChannelState().QueueBytes;
    }
    std::vector<uint16_t> Accepted(const BatchOutcome& outcome) const {
        return {counts.begin(), counts.begin() + outcome.accepted};
    }
    std::vector<uint16_t> counts;
};

// The timed link's clock, moving on by a step each time it is read, so its delays pass within
// the link's bounded waits without sleeping.
class SteppingSimClock : public SimClock {
public:
    SimTime Now() override { return now += step; }
    // From where the steady clock the meter was opened on stands.
    SimTime now = SteadySimClock().Now();
    SimTime step = std::chrono::microseconds(50);
};

std::vector<int> Sequence(int first, int length) {
    std::vector<int> values(static_cast<std::size_t>(length));
    std::iota(values.begin(), values.end(), first);
    return values;
}

std::vector<uint16_t> AsCounts(const std::vector<int>& values) {
    return {values.begin(), values.end()};
}

const BatchPlan DefaultPlan = PlanBatch(MeasuringOptions::DefaultConversionTime);

const QString SurplusAnswer = QStringLiteral(
    "Possible bad command detected in procedure TakeReading when reading an ADC conversion.");

} // namespace

class TestFastMode : public QObject {
    Q_OBJECT
private slots:
    void planFitsTheBuffers_data() {
        QTest::addColumn<int>("conversionNs");
        QTest::addColumn<int>("pinReads");
        QTest::newRow("default 12 us") << 12'000 << 12;
        QTest::newRow("a part of a read rounds up") << 8'500 << 9;
        QTest::newRow("nothing still reads once") << 0 << 1;
        QTest::newRow("longest setting") << 500'000 << 500;
        QTest::newRow("beyond what one cycle can stage") << 5'000'000 << BatchPlan::MaxPinReads;
    }
    void planFitsTheBuffers() {
        QFETCH(int, conversionNs);
        QFETCH(int, pinReads);
        const BatchPlan plan = PlanBatch(std::chrono::nanoseconds(conversionNs));
        QCOMPARE(plan.pinReads, pinReads);
        QVERIFY(plan.Fits());
        QVERIFY(plan.cycles >= 1);
        // A batch takes about the target time unless the buffers hold fewer cycles.
        const BatchPlan longer{plan.cycles + 1, plan.pinReads};
        QVERIFY(plan.EngineTime() <= BatchPlan::TargetTime + (plan.EngineTime() / plan.cycles) ||
                !longer.Fits());
        QVERIFY(plan.EngineTime() >= BatchPlan::TargetTime || !longer.Fits());
    }

    void batchDecodesEveryCountInOrder_data() {
        QTest::addColumn<int>("converterNs");
        QTest::addColumn<int>("plannedNs");
        QTest::newRow("typical converter, default timing") << 8'500 << 12'000;
        QTest::newRow("the reads end just as the conversion does") << 9'000 << 9'000;
        QTest::newRow("converter done at once, one read") << 0 << 1;
    }
    void batchDecodesEveryCountInOrder() {
        QFETCH(int, converterNs);
        QFETCH(int, plannedNs);
        FastBench b{std::chrono::nanoseconds(converterNs)};
        const BatchPlan plan = PlanBatch(std::chrono::nanoseconds(plannedNs));
        const std::vector<int> sequence = Sequence(100, plan.cycles);
        b.sim.Rf().QueueCounts(sequence);
        const BatchOutcome outcome = b.Take(plan);
        QCOMPARE(outcome.status, ReadingStatus::Ok);
        QCOMPARE(outcome.misses, 0);
        QCOMPARE(b.Accepted(outcome), AsCounts(sequence));
        QCOMPARE(b.view.colour, StatusColour::Green);
        // One write, one read, the chip deselected afterwards.
        QCOMPARE(b.sim.Faults().Calls(SimFunction::Write), uint64_t{1});
        QCOMPARE(b.sim.Trace().WrittenBytes().size(),
                 static_cast<std::size_t>(plan.WrittenBytes()));
        QVERIFY(!b.sim.Adc().Selected());
        QVERIFY(b.prompts.shown.empty());
    }

    void tooFewReadsGiveMissesNeverCounts_data() {
        QTest::addColumn<int>("converterNs");
        QTest::addColumn<bool>("powered");
        QTest::newRow("conversion half a read longer") << 12'500 << true;
        QTest::newRow("conversion twice as long") << 24'000 << true;
        QTest::newRow("converter without power") << 8'500 << false;
    }
    void tooFewReadsGiveMissesNeverCounts() {
        QFETCH(int, converterNs);
        QFETCH(bool, powered);
        FastBench b{std::chrono::nanoseconds(converterNs)};
        b.sim.Adc().SetPowered(powered);
        b.sim.Rf().QueueCounts(Sequence(1000, DefaultPlan.cycles));
        const BatchOutcome outcome = b.Take(DefaultPlan);
        QCOMPARE(outcome.accepted, 0);
        QCOMPARE(outcome.misses, DefaultPlan.cycles);
        // As a reading without the ready bit does, the batch ends the run with the same words.
        QCOMPARE(outcome.status, ReadingStatus::NotReady);
        QCOMPARE(b.view.colour, StatusColour::Yellow);
        QCOMPARE(b.view.status, MeterLink::NoReadingText);
        QVERIFY(b.state.StopRequested);
        QVERIFY(b.prompts.shown.empty());
    }

    // A stray byte ahead of the answer moves every cycle out of place: all misses, and the next
    // batch starts clean.
    void strayByteCostsMissesNotWrongCounts_data() {
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("secondBatchMisses");
        // Before the write does its work: the answer comes after the byte.
        QTest::newRow("ahead of the answer") << static_cast<int>(SimFunction::Write) << 0;
        // Behind the answer, still waiting when the batch has been read.
        QTest::newRow("behind the answer") << static_cast<int>(SimFunction::Read) << 0;
    }
    void strayByteCostsMissesNotWrongCounts() {
        QFETCH(int, function);
        QFETCH(int, secondBatchMisses);
        FastBench b;
        const std::vector<int> first = Sequence(200, DefaultPlan.cycles);
        const std::vector<int> second = Sequence(300, DefaultPlan.cycles);
        std::vector<int> both = first;
        both.insert(both.end(), second.begin(), second.end());
        b.sim.Rf().QueueCounts(both);
        // Each of these patterns could pass for a pin read or a transfer's first byte.
        b.sim.Faults().LeaveStrayBytes(static_cast<SimFunction>(function), 1, {0xF4});
        const BatchOutcome one = b.Take(DefaultPlan);
        const std::vector<uint16_t> firstCounts = b.Accepted(one);
        for (const uint16_t count : firstCounts) {
            QVERIFY2(std::find(first.begin(), first.end(), count) != first.end(),
                     qPrintable(QString::number(count)));
        }
        QVERIFY(std::is_sorted(firstCounts.begin(), firstCounts.end()));
        b.state.StopRequested = false;
        const BatchOutcome two = b.Take(DefaultPlan);
        QCOMPARE(two.misses, secondBatchMisses);
        QCOMPARE(b.Accepted(two), AsCounts(second));
    }

    // Bytes from elsewhere ahead of a batch's answer: the batch gives no count at all, ends as a
    // cycle with a surplus answer does, and the next batch starts clean. Undriven pins read high,
    // so a stray byte can pass for a pin read; a count with its lowest bit set can pass for a
    // closing read.
    void strayBytesAheadGiveNoCount_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<Bytes>("stray");
        QTest::addColumn<int>("conversionUs");
        const std::vector<std::pair<const char*, Bytes>> strays{
            {"0xF4", {0xF4}},
            {"0x00", {0x00}},
            {"0xFF", {0xFF}},
            {"a closing read and a ready pin read", {0xFC, 0xF4}},
            {"a cycle's worth of ready pin reads", Bytes(16, 0xF4)},
        };
        for (const int first : {200, 201, 202, 203}) {
            for (const auto& [name, stray] : strays) {
                for (const int conversionUs : {1, 12, 500}) {
                    QTest::addRow("from %d, %s, %d us", first, name, conversionUs)
                        << first << stray << conversionUs;
                }
            }
        }
    }
    void strayBytesAheadGiveNoCount() {
        QFETCH(int, first);
        QFETCH(Bytes, stray);
        QFETCH(int, conversionUs);
        // The converter is done before the last pin read, so pin reads show it ready.
        const std::chrono::microseconds conversion(conversionUs);
        FastBench b{
            std::min<std::chrono::nanoseconds>(conversion, SerialAdc::TypicalConversionTime)};
        const BatchPlan plan = PlanBatch(conversion);
        const std::vector<int> firstCounts = Sequence(first, plan.cycles);
        const std::vector<int> secondCounts = Sequence(first + 1000, plan.cycles);
        b.sim.Rf().QueueCounts(firstCounts);
        b.sim.Rf().QueueCounts(secondCounts);
        b.sim.Faults().LeaveStrayBytes(SimFunction::Write, 1, stray);
        const BatchOutcome one = b.Take(plan);
        for (const uint16_t count : b.Accepted(one)) {
            QVERIFY2(std::find(firstCounts.begin(), firstCounts.end(), count) != firstCounts.end(),
                     qPrintable(QStringLiteral("accepted %1").arg(count)));
        }
        QCOMPARE(one.accepted, 0);
        QCOMPARE(one.misses, plan.cycles);
        QCOMPARE(one.status, ReadingStatus::NoAnswer);
        QCOMPARE(b.view.colour, StatusColour::Yellow);
        QCOMPARE(b.view.status, SurplusAnswer);
        QVERIFY(b.state.StopRequested);
        QVERIFY(b.prompts.shown.empty());

        b.state.StopRequested = false;
        const BatchOutcome two = b.Take(plan);
        QCOMPARE(two.status, ReadingStatus::Ok);
        QCOMPARE(two.misses, 0);
        QCOMPARE(b.Accepted(two), AsCounts(secondCounts));
    }

    // A batch's answer that comes after the wait for it has ended the run, and so arrives while
    // the first batch after the next Start waits for its own: none of its counts is taken for
    // the new batch's, whether the new answer is right behind it or later still.
    void lateAnswerIsNeverTakenForTheNextBatch_data() {
        QTest::addColumn<bool>("ownAnswerLater");
        QTest::newRow("own answer right behind") << false;
        QTest::newRow("own answer later still") << true;
    }
    void lateAnswerIsNeverTakenForTheNextBatch() {
        QFETCH(bool, ownAnswerLater);
        FastBench b;
        const std::vector<int> late = Sequence(200, DefaultPlan.cycles);
        const std::vector<int> next = Sequence(1200, DefaultPlan.cycles);
        const std::vector<int> after = Sequence(2200, DefaultPlan.cycles);
        for (const auto* counts : {&late, &next, &after}) {
            b.sim.Rf().QueueCounts(*counts);
        }
        // The bench's clock moves a millisecond a poll: the first wait ends after about
        // ReadingWaitMs polls, the next batch's about as many later.
        const auto waitPolls = static_cast<uint32_t>(MeterLink::ReadingWaitMs);
        b.sim.Faults().AnswerLate(1, waitPolls * 7 / 5);
        if (ownAnswerLater) {
            b.sim.Faults().AnswerLate(2, waitPolls * 4 / 5);
        }
        const BatchOutcome timedOut = b.Take(DefaultPlan);
        QCOMPARE(timedOut.status, ReadingStatus::NoAnswer);
        QCOMPARE(timedOut.accepted, 0);
        QVERIFY(b.state.StopRequested);

        // Stop, then Start.
        b.state.StopRequested = false;
        const BatchOutcome taken = b.Take(DefaultPlan);
        for (const uint16_t count : b.Accepted(taken)) {
            QVERIFY2(std::find(late.begin(), late.end(), count) == late.end(),
                     qPrintable(QStringLiteral("took %1 from the late answer").arg(count)));
        }
        QCOMPARE(taken.accepted, 0);
        QCOMPARE(taken.status, ReadingStatus::NoAnswer);
        QCOMPARE(b.view.status, SurplusAnswer);
        QVERIFY(b.state.StopRequested);

        // Stop, and Start once the rest of the answers has come (the bench's time passes in
        // polls): whatever is left of them is read away before the batch after.
        for (uint32_t poll = 0; poll < waitPolls; ++poll) {
            QCOMPARE(b.link.GetQueueStatus(), FT_STATUS(FT_OK));
        }
        b.state.StopRequested = false;
        const BatchOutcome recovered = b.Take(DefaultPlan);
        QCOMPARE(recovered.status, ReadingStatus::Ok);
        QCOMPARE(b.Accepted(recovered), AsCounts(after));
    }

    // A standard cycle that ended before its transfer leaves the converter selected, its count
    // unread: the next batch starts a conversion of its own for its first cycle.
    void batchAfterAnUnfinishedCycleReadsNoOldCount() {
        FastBench b;
        const int unread = 3000;
        const std::vector<int> sequence = Sequence(100, DefaultPlan.cycles);
        b.sim.Rf().QueueCounts({unread});
        b.sim.Rf().QueueCounts(sequence);
        // The first poll's answer never comes: the cycle ends with chip select low.
        b.sim.Faults().NeverAnswer(2);
        QCOMPARE(b.link.TakeReading().status, ReadingStatus::NoAnswer);
        QVERIFY(b.sim.Adc().Selected());
        b.state.StopRequested = false;
        const BatchOutcome outcome = b.Take(DefaultPlan);
        QCOMPARE(outcome.status, ReadingStatus::Ok);
        QCOMPARE(b.Accepted(outcome), AsCounts(sequence));
    }

    void shortWriteSendsTheRest() {
        FastBench b;
        const std::vector<int> sequence = Sequence(500, DefaultPlan.cycles);
        b.sim.Rf().QueueCounts(sequence);
        b.sim.Faults().WriteShort(1, 100);
        const BatchOutcome outcome = b.Take(DefaultPlan);
        QCOMPARE(outcome.status, ReadingStatus::Ok);
        QCOMPARE(b.Accepted(outcome), AsCounts(sequence));
        QCOMPARE(b.sim.Faults().Calls(SimFunction::Write), uint64_t{2});
    }

    // Failures end the batch at once, with the failed call's one report, as in a standard cycle.
    // A batch looks for leftovers of an earlier exchange first only when that exchange did not
    // read all its answers (here: a batch whose answer never came).
    void failureEndsTheBatch_data() {
        QTest::addColumn<bool>("afterUnansweredBatch");
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("call");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<int>("boxes");
        const auto row = [](const char* name, bool afterUnanswered, SimFunction function, int call,
                            ReadingStatus outcome, const QString& text, int boxes) {
            QTest::newRow(name) << afterUnanswered << static_cast<int>(function) << call
                                << static_cast<int>(outcome) << text << boxes;
        };
        row("stale check fails", true, SimFunction::GetQueueStatus, 1, ReadingStatus::Failed,
            QStringLiteral("FT_GetQueueStatus - General IO Error"), 1);
        row("write fails", false, SimFunction::Write, 1, ReadingStatus::Failed,
            QStringLiteral("FT-Write - General IO Error"), 1);
        row("write after the stale check fails", true, SimFunction::Write, 1, ReadingStatus::Failed,
            QStringLiteral("FT-Write - General IO Error"), 1);
        row("waiting for the answer fails", false, SimFunction::GetQueueStatus, 1,
            ReadingStatus::Failed,
            QStringLiteral(
                "Get USB device queue status failed while waiting to read an ADC conversion."),
            1);
        row("waiting after the stale check fails", true, SimFunction::GetQueueStatus, 2,
            ReadingStatus::Failed,
            QStringLiteral(
                "Get USB device queue status failed while waiting to read an ADC conversion."),
            1);
        row("read fails", false, SimFunction::Read, 1, ReadingStatus::Failed,
            QStringLiteral("FT_Read - General IO Error"), 1);
        row("the look behind the answer fails", false, SimFunction::GetQueueStatus, 2,
            ReadingStatus::Failed, QStringLiteral("FT_GetQueueStatus - General IO Error"), 1);
    }
    void failureEndsTheBatch() {
        QFETCH(bool, afterUnansweredBatch);
        QFETCH(int, function);
        QFETCH(int, call);
        QFETCH(int, outcome);
        QFETCH(QString, statusText);
        QFETCH(int, boxes);
        FastBench b;
        if (afterUnansweredBatch) {
            b.sim.Faults().NeverAnswer(1);
            QCOMPARE(b.Take(DefaultPlan).status, ReadingStatus::NoAnswer);
            b.sim.Faults().Clear();
            b.state.StopRequested = false;
        }
        b.sim.Faults().FailCall(static_cast<SimFunction>(function), static_cast<uint64_t>(call),
                                FT_IO_ERROR);
        const BatchOutcome ended = b.Take(DefaultPlan);
        QCOMPARE(static_cast<int>(ended.status), outcome);
        QCOMPARE(ended.accepted, 0);
        QCOMPARE(b.view.colour, StatusColour::Red);
        QCOMPARE(b.view.status, statusText);
        QCOMPARE(static_cast<int>(b.prompts.shown.size()), boxes);
        QVERIFY(b.state.StopRequested);
        // Nothing of the batch is left staged to go out with the next command.
        QCOMPARE(b.link.ChannelState().OutputCount, 0);
    }

    // The same breakdown of the meter, met by a standard cycle or by a batch on a meter that has
    // just answered everything it was asked: the same report, box and status line alike.
    void failuresAreNamedAsInAStandardCycle_data() {
        QTest::addColumn<bool>("unplug");
        QTest::addColumn<QList<int>>("failing");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("report");
        const QList<int> everyIoCall{static_cast<int>(SimFunction::Write),
                                     static_cast<int>(SimFunction::GetQueueStatus),
                                     static_cast<int>(SimFunction::Read)};
        QTest::newRow("module unplugged")
            << true << QList<int>{} << int{FT_OK} << "FT-Write - General IO Error";
        QTest::newRow("every call: device not found")
            << false << everyIoCall << int{FT_DEVICE_NOT_FOUND} << "FT-Write - Device Not Found";
        QTest::newRow("every call: invalid handle")
            << false << everyIoCall << int{FT_INVALID_HANDLE} << "FT-Write - Invalid Handle";
        QTest::newRow("writes fail") << false << QList<int>{static_cast<int>(SimFunction::Write)}
                                     << int{FT_IO_ERROR} << "FT-Write - General IO Error";
        QTest::newRow("reads fail")
            << false << QList<int>{static_cast<int>(SimFunction::Read)}
            << int{FT_INSUFFICIENT_RESOURCES} << "FT_Read - Insufficient Resources";
    }
    void failuresAreNamedAsInAStandardCycle() {
        QFETCH(bool, unplug);
        QFETCH(QList<int>, failing);
        QFETCH(int, status);
        QFETCH(QString, report);
        const auto breakDown = [&](MeterBench& bench) {
            bench.sim.Devices().SetModuleAttached(!unplug);
            for (const int function : failing) {
                bench.sim.Faults().FailCall(static_cast<SimFunction>(function), 1,
                                            static_cast<FT_STATUS>(status), true);
            }
        };
        MeterBench standard;
        standard.OpenMeter();
        breakDown(standard);
        QCOMPARE(standard.link.TakeReading().status, ReadingStatus::Failed);
        FastBench fast;
        breakDown(fast);
        QCOMPARE(fast.Take(DefaultPlan).status, ReadingStatus::Failed);

        QCOMPARE(standard.prompts.texts(), QStringList{report});
        QCOMPARE(standard.view.status, report);
        QCOMPARE(fast.prompts.texts(), standard.prompts.texts());
        QCOMPARE(fast.view.status, standard.view.status);
        QCOMPARE(fast.view.colour, StatusColour::Red);
    }

    void silentModuleEndsWithinTheWaitLimit() {
        FastBench b;
        b.sim.Faults().NeverAnswer(1);
        const BatchOutcome ended = b.Take(DefaultPlan);
        QCOMPARE(ended.status, ReadingStatus::NoAnswer);
        QCOMPARE(b.view.status, MeterLink::NoReadingText);
        QVERIFY(b.prompts.shown.empty());
    }

    void readCountLeftUnwrittenEndsWithinTheWaitLimit() {
        FastBench b;
        b.sim.Faults().LeaveCountUnwritten(SimFunction::Read, 1, true);
        const BatchOutcome ended = b.Take(DefaultPlan);
        QCOMPARE(ended.status, ReadingStatus::NoAnswer);
        QCOMPARE(ended.accepted, 0);
    }

    // With two batches in flight each call reads the batch written before it and leaves the next
    // one in flight: every count once, in order; the drain reads the last answer away.
    void twoInFlightGiveEveryCountInOrder() {
        FastBench b;
        const int batches = 4;
        const std::vector<int> sequence = Sequence(100, batches * DefaultPlan.cycles);
        b.sim.Rf().QueueCounts(sequence);
        for (int batch = 0; batch < batches - 1; ++batch) {
            const BatchOutcome outcome = b.TakeAhead(DefaultPlan);
            QCOMPARE(outcome.status, ReadingStatus::Ok);
            QCOMPARE(outcome.misses, 0);
            QCOMPARE(b.Accepted(outcome),
                     AsCounts(Sequence(100 + batch * DefaultPlan.cycles, DefaultPlan.cycles)));
            QCOMPARE(b.link.BatchesInFlightCount(), 1);
            QCOMPARE(b.sim.Faults().Calls(SimFunction::Write), uint64_t(batch + 2));
        }
        QVERIFY(b.link.DrainBatches());
        QCOMPARE(b.link.BatchesInFlightCount(), 0);
        QCOMPARE(b.sim.Adc().Conversions(), batches * DefaultPlan.cycles);
        QCOMPARE(b.sim.Trace().ReadBytes().size(),
                 static_cast<std::size_t>(batches * DefaultPlan.AnswerBytes()));
        QCOMPARE(b.Waiting(), 0);
        QVERIFY(!b.sim.Adc().Selected());
        QCOMPARE(b.view.colour, StatusColour::Green);
        QVERIFY(b.prompts.shown.empty());
    }

    // A failure of either batch in flight ends both: no count of the batch whose answer was read
    // either, since the answer behind it never showed that it ended in place. The module is left
    // with nothing unread where calls still work, and the next run takes its own counts only.
    void failureOfEitherBatchInFlight_data() {
        QTest::addColumn<int>("failingTake");
        QTest::addColumn<FaultSetup>("fault");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<int>("boxes");
        const QString writeFailed = QStringLiteral("FT-Write - General IO Error");
        const QString waitFailed = QStringLiteral(
            "Get USB device queue status failed while waiting to read an ADC conversion.");
        const auto failed = static_cast<int>(ReadingStatus::Failed);
        const auto noAnswer = static_cast<int>(ReadingStatus::NoAnswer);
        QTest::newRow("second batch's write fails, the first unread")
            << 1 << FaultSetup([](FaultPlan& f) { f.FailCall(SimFunction::Write, 2, FT_IO_ERROR); })
            << failed << writeFailed << 1;
        QTest::newRow("next batch's write fails, one unread")
            << 2 << FaultSetup([](FaultPlan& f) { f.FailCall(SimFunction::Write, 3, FT_IO_ERROR); })
            << failed << writeFailed << 1;
        QTest::newRow("reading the first answer fails")
            << 1 << FaultSetup([](FaultPlan& f) { f.FailCall(SimFunction::Read, 1, FT_IO_ERROR); })
            << failed << QStringLiteral("FT_Read - General IO Error") << 1;
        QTest::newRow("waiting for the second answer's start fails")
            << 1 << FaultSetup([](FaultPlan& f) {
                   f.FailCall(SimFunction::GetQueueStatus, 2, FT_IO_ERROR);
               })
            << failed << waitFailed << 1;
        QTest::newRow("second answer never comes, the first read")
            << 1 << FaultSetup([](FaultPlan& f) { f.NeverAnswer(2); }) << noAnswer
            << MeterLink::NoReadingText << 0;
        QTest::newRow("next answer never comes")
            << 2 << FaultSetup([](FaultPlan& f) { f.NeverAnswer(3); }) << noAnswer
            << MeterLink::NoReadingText << 0;
        QTest::newRow("stray byte between the two answers") << 1 << FaultSetup([](FaultPlan& f) {
            f.LeaveStrayBytes(SimFunction::Write, 2, {0xF4});
        }) << noAnswer << SurplusAnswer << 0;
        QTest::newRow("stray bytes that look like the start of an answer")
            << 1 << FaultSetup([](FaultPlan& f) {
                   f.LeaveStrayBytes(SimFunction::Write, 2,
                                     {Mpsse::BadCommand, Mpsse::FirstBatchTag + 1, 0xFC});
               })
            << noAnswer << SurplusAnswer << 0;
    }
    void failureOfEitherBatchInFlight() {
        QFETCH(int, failingTake);
        QFETCH(FaultSetup, fault);
        QFETCH(int, outcome);
        QFETCH(QString, statusText);
        QFETCH(int, boxes);
        FastBench b;
        constexpr int First = 1000;
        b.sim.Rf().QueueCounts(Sequence(First, 10 * DefaultPlan.cycles));
        fault(b.sim.Faults());
        for (int take = 1; take < failingTake; ++take) {
            QCOMPARE(b.TakeAhead(DefaultPlan).status, ReadingStatus::Ok);
        }
        const BatchOutcome ended = b.TakeAhead(DefaultPlan);
        QCOMPARE(static_cast<int>(ended.status), outcome);
        QCOMPARE(ended.accepted, 0);
        QCOMPARE(b.view.status, statusText);
        QCOMPARE(static_cast<int>(b.prompts.shown.size()), boxes);
        QVERIFY(b.state.StopRequested);
        QCOMPARE(b.link.BatchesInFlightCount(), 0);
        QCOMPARE(b.link.ChannelState().OutputCount, 0);
        if (ended.status != ReadingStatus::Failed) {
            QCOMPARE(b.Waiting(), 0);
        }

        // Stop, then Start: the batch read is the first written in the new run, all its own.
        b.sim.Faults().Clear();
        b.state.StopRequested = false;
        const int converted = b.sim.Adc().Conversions();
        const BatchOutcome next = b.TakeAhead(DefaultPlan);
        QCOMPARE(next.status, ReadingStatus::Ok);
        QCOMPARE(b.Accepted(next), AsCounts(Sequence(First + converted, DefaultPlan.cycles)));
    }

    // On the timed link the answer behind is still on its way when the one ahead is read: only
    // its first bytes show whether a byte from elsewhere came between or within the two.
    void twoInFlightOnTheTimedLink_data() {
        QTest::addColumn<bool>("stray");
        QTest::newRow("every answer in place") << false;
        QTest::newRow("a stray byte ahead of the second answer") << true;
    }
    void twoInFlightOnTheTimedLink() {
        QFETCH(bool, stray);
        FastBench b;
        SteppingSimClock simClock;
        b.sim.Link().SetClock(&simClock);
        b.sim.Link().SetSpeed(LinkModel::Speed::FullSpeed);
        b.sim.Rf().QueueCounts(Sequence(100, 3 * DefaultPlan.cycles));
        if (stray) {
            b.sim.Faults().LeaveStrayBytes(SimFunction::Write, 2, {0xF4});
        }
        const BatchOutcome first = b.TakeAhead(DefaultPlan);
        if (stray) {
            QCOMPARE(first.status, ReadingStatus::NoAnswer);
            QCOMPARE(first.accepted, 0);
            QCOMPARE(b.view.status, SurplusAnswer);
            QCOMPARE(b.link.BatchesInFlightCount(), 0);
            QCOMPARE(b.Waiting(), 0);
            return;
        }
        QCOMPARE(first.status, ReadingStatus::Ok);
        QCOMPARE(b.Accepted(first), AsCounts(Sequence(100, DefaultPlan.cycles)));
        const BatchOutcome second = b.TakeAhead(DefaultPlan);
        QCOMPARE(second.status, ReadingStatus::Ok);
        QCOMPARE(b.Accepted(second),
                 AsCounts(Sequence(100 + DefaultPlan.cycles, DefaultPlan.cycles)));
        QVERIFY(b.link.DrainBatches());
        QCOMPARE(b.Waiting(), 0);
        b.sim.Link().SetClock(nullptr);
    }

    // A standard cycle after a fast run that left a batch in flight reads that batch's answer
    // away first, and takes its own count.
    void standardCycleAfterABatchInFlight() {
        FastBench b;
        b.sim.Rf().QueueCounts(Sequence(100, 2 * DefaultPlan.cycles));
        b.sim.Rf().QueueCounts({3210});
        QCOMPARE(b.TakeAhead(DefaultPlan).status, ReadingStatus::Ok);
        QCOMPARE(b.link.BatchesInFlightCount(), 1);
        const ReadingOutcome reading = b.link.TakeReading();
        QCOMPARE(reading.status, ReadingStatus::Ok);
        QCOMPARE(reading.count, uint16_t{3210});
        QCOMPARE(b.view.colour, StatusColour::Green);
        QCOMPARE(b.link.BatchesInFlightCount(), 0);
        QCOMPARE(b.Waiting(), 0);
    }

    void decodingCountsMissesForACutAnswer() {
        const BatchPlan plan{4, 2};
        const uint8_t tag = Mpsse::FirstBatchTag;
        const std::vector<uint8_t> cycle{0x00, 0x04, 0x80 | 0x10, 0x08, 0x08};
        std::vector<uint8_t> answer{Mpsse::BadCommand, tag, 0x08};
        for (int i = 0; i < 3; ++i) {
            answer.insert(answer.end(), cycle.begin(), cycle.end());
        }
        std::vector<uint16_t> counts(4);
        const BatchTally tally = DecodeBatch(answer, plan, tag, counts);
        QVERIFY(tally.ours);
        QCOMPARE(tally.accepted, 3);
        QCOMPARE(tally.misses, 1);
        QCOMPARE(counts[0], Mpsse::DecodeCount(0x90, 0x08));
    }

    // An answer is the batch's only when it begins with the batch's own tag and the anchor read;
    // the first cycle counts only after a read with chip select high, as every other does.
    void decodingKnowsTheBatchsOwnAnswer_data() {
        QTest::addColumn<Bytes>("header");
        QTest::addColumn<bool>("ours");
        QTest::addColumn<int>("accepted");
        const uint8_t tag = Mpsse::FirstBatchTag + 3;
        QTest::newRow("own tag") << Bytes{Mpsse::BadCommand, tag, 0xFC} << true << 2;
        QTest::newRow("an earlier batch's tag")
            << Bytes{Mpsse::BadCommand, uint8_t(tag - 1), 0xFC} << false << 0;
        QTest::newRow("no bad-command answer") << Bytes{0xF4, tag, 0xFC} << false << 0;
        QTest::newRow("anchor with chip select low")
            << Bytes{Mpsse::BadCommand, tag, 0xF4} << false << 0;
    }
    void decodingKnowsTheBatchsOwnAnswer() {
        QFETCH(Bytes, header);
        QFETCH(bool, ours);
        QFETCH(int, accepted);
        const BatchPlan plan{2, 1};
        const Bytes cycle{0xF4, 0x86, 0x48, 0xFC};
        Bytes answer = header;
        answer.insert(answer.end(), cycle.begin(), cycle.end());
        answer.insert(answer.end(), cycle.begin(), cycle.end());
        std::vector<uint16_t> counts(2);
        const BatchTally tally = DecodeBatch(answer, plan, Mpsse::FirstBatchTag + 3, counts);
        QCOMPARE(tally.ours, ours);
        QCOMPARE(tally.accepted, accepted);
        QCOMPARE(tally.misses, plan.cycles - accepted);
        if (accepted > 0) {
            QCOMPARE(counts[0], uint16_t(201));
        }
    }
};

// Fast mode behind Start in the main window.
class TestFastModeWindow : public QObject {
    Q_OBJECT
private slots:
    void everyReadingReachesTheFeedAndTheWindowShowsTheBatchMean() {
        WindowBench b([](SimulatedD2xx& sim) {
            sim.Adc().SetConversionTime(SerialAdc::TypicalConversionTime);
        });
        const std::vector<int> sequence = Sequence(2000, DefaultPlan.cycles);
        b.sim.Rf().QueueCounts(sequence);
        std::vector<Reading> readings;
        connect(&b.form.Measuring().Feed(), &ReadingFeed::readingTaken, this,
                [&readings](const Reading& reading) { readings.push_back(reading); });
        b.form.Measuring().Options().SetSpeed(MeasuringSpeed::Fast);
        b.pump.onPass = [&b](int) { b.Click("cmdStop"); };
        b.Click("cmdContinuous");
        QCOMPARE(b.pump.passes, 1);
        QCOMPARE(static_cast<int>(readings.size()), DefaultPlan.cycles);
        for (std::size_t i = 0; i < readings.size(); ++i) {
            QCOMPARE(readings[i].count, static_cast<uint16_t>(sequence[i]));
            QCOMPARE(readings[i].status, ReadingStatus::Ok);
            QVERIFY(readings[i].levelDbm.has_value());
        }
        const int sum = std::accumulate(sequence.begin(), sequence.end(), 0);
        const int mean = (sum + DefaultPlan.cycles / 2) / DefaultPlan.cycles;
        QCOMPARE(b.Label("lblContinuous")->text(), QString::number(mean));
        QCOMPARE(b.form.Measuring().ReadingCount(), DefaultPlan.cycles);
        QCOMPARE(b.form.Measuring().Misses(), qint64{0});
    }

    // The speed changes between two passes: each pass is one whole cycle or one whole batch read,
    // the first fast pass writing the batch it reads and the one left in flight behind it.
    void switchingSpeedTakesEffectAtTheNextPass() {
        WindowBench b([](SimulatedD2xx& sim) {
            sim.Adc().SetConversionTime(SerialAdc::TypicalConversionTime);
        });
        MeasuringOptions& options = b.form.Measuring().Options();
        std::vector<int> conversionsPerPass;
        int before = b.sim.Adc().Conversions();
        b.pump.onPass = [&](int pass) {
            conversionsPerPass.push_back(b.sim.Adc().Conversions() - before);
            before = b.sim.Adc().Conversions();
            if (pass == 2) {
                options.SetSpeed(MeasuringSpeed::Fast);
            } else if (pass == 4) {
                options.SetSpeed(MeasuringSpeed::Normal);
            } else if (pass == 6) {
                b.Click("cmdStop");
            }
        };
        b.Click("cmdContinuous");
        const std::vector<int> expected{1, 1, 2 * DefaultPlan.cycles, DefaultPlan.cycles, 1, 1};
        QCOMPARE(conversionsPerPass, expected);
    }

    // An unplug between two batches: one box for the failed call, and the run is over.
    void unplugEndsTheRunWithOneMessage() {
        WindowBench b([](SimulatedD2xx& sim) {
            sim.Adc().SetConversionTime(SerialAdc::TypicalConversionTime);
        });
        b.form.Measuring().Options().SetSpeed(MeasuringSpeed::Fast);
        b.prompts.shown.clear();
        b.pump.onPass = [&b](int pass) {
            if (pass == 2) {
                b.sim.Devices().SetModuleAttached(false);
            }
        };
        b.Click("cmdContinuous");
        QCOMPARE(b.pump.passes, 3);
        QCOMPARE(static_cast<int>(b.prompts.shown.size()), 1);
        QCOMPARE(b.Stored(SettingKeys::Active), QStringLiteral("N"));
    }

    // Two batches in flight behind Start: every reading once, in order, with times in order; the
    // batch left in flight when Stop comes is read away, none of its counts published.
    void twoInFlightReadingsKeepOrderAndTimes() {
        WindowBench b([](SimulatedD2xx& sim) {
            sim.Adc().SetConversionTime(SerialAdc::TypicalConversionTime);
        });
        const int passes = 3;
        const std::vector<int> sequence = Sequence(2000, (passes + 1) * DefaultPlan.cycles);
        b.sim.Rf().QueueCounts(sequence);
        std::vector<Reading> readings;
        connect(&b.form.Measuring().Feed(), &ReadingFeed::readingTaken, this,
                [&readings](const Reading& reading) { readings.push_back(reading); });
        b.form.Measuring().Options().SetSpeed(MeasuringSpeed::Fast);
        b.sim.Trace().Clear();
        b.pump.onPass = [&b](int pass) {
            if (pass == passes) {
                b.Click("cmdStop");
            }
        };
        b.Click("cmdContinuous");
        QCOMPARE(static_cast<int>(readings.size()), passes * DefaultPlan.cycles);
        for (std::size_t i = 0; i < readings.size(); ++i) {
            QCOMPARE(readings[i].status, ReadingStatus::Ok);
            QCOMPARE(readings[i].count, static_cast<uint16_t>(sequence[i]));
            if (i > 0) {
                QVERIFY2(readings[i].timeUs >= readings[i - 1].timeUs,
                         qPrintable(QStringLiteral("reading %1").arg(i)));
            }
        }
        QCOMPARE(b.sim.Adc().Conversions(), (passes + 1) * DefaultPlan.cycles);
        QCOMPARE(b.sim.Trace().ReadBytes().size(),
                 static_cast<std::size_t>((passes + 1) * DefaultPlan.AnswerBytes()));
        QCOMPARE(b.form.Link().BatchesInFlightCount(), 0);
    }

    // Whatever stops the loop between two passes leaves no batch's answer in the module: Stop,
    // a dialog that holds the meter and takes a standard reading, closing the window.
    void stoppingLeavesNoAnswerUnread_data() {
        QTest::addColumn<QString>("stop");
        QTest::newRow("Stop") << QStringLiteral("Stop");
        QTest::newRow("a dialog holding the meter") << QStringLiteral("hold");
        QTest::newRow("closing") << QStringLiteral("close");
    }
    void stoppingLeavesNoAnswerUnread() {
        QFETCH(QString, stop);
        WindowBench b([](SimulatedD2xx& sim) {
            sim.Adc().SetConversionTime(SerialAdc::TypicalConversionTime);
        });
        b.form.Measuring().Options().SetSpeed(MeasuringSpeed::Fast);
        const int held = 3210;
        b.sim.Rf().QueueCounts(Sequence(100, 3 * DefaultPlan.cycles));
        b.sim.Rf().QueueCounts({held});
        b.sim.Trace().Clear();
        b.prompts.shown.clear();
        std::optional<ReadingOutcome> heldReading;
        bool stopped = false;
        b.pump.onPass = [&](int pass) {
            if (pass != 2 || stopped) {
                return;
            }
            stopped = true;
            if (stop == QLatin1String("Stop")) {
                b.Click("cmdStop");
            } else if (stop == QLatin1String("hold")) {
                const MeterHold hold(b.state, QStringLiteral("a calibration dialog"));
                heldReading = b.form.Link().TakeReading();
                b.Click("cmdStop");
            } else {
                b.form.close();
            }
        };
        b.Click("cmdContinuous");
        QCOMPARE(b.form.Link().BatchesInFlightCount(), 0);
        if (stop == QLatin1String("hold")) {
            QVERIFY(heldReading.has_value());
            QCOMPARE(heldReading->status, ReadingStatus::Ok);
            QCOMPARE(heldReading->count, uint16_t(held));
        } else {
            // Every answer of the three batches written has been read, and nothing more.
            QCOMPARE(b.sim.Trace().CountOf(SimFunction::Write), std::size_t{3});
            QCOMPARE(b.sim.Trace().ReadBytes().size(),
                     static_cast<std::size_t>(3 * DefaultPlan.AnswerBytes()));
        }
        if (stop != QLatin1String("close")) {
            QCOMPARE(b.form.Link().GetQueueStatus(), FT_STATUS(FT_OK));
            QCOMPARE(b.form.Link().ChannelState().QueueBytes, 0);
        } else {
            QCOMPARE(b.sim.Trace().CountOf(SimFunction::Close), std::size_t{1});
        }
        QVERIFY(b.prompts.shown.empty());
    }

    void optionsAreStoredAndCheckedWhenRead() {
        WindowBench b;
        MeasuringOptions& options = b.form.Measuring().Options();
        options.SetAverageCount(64);
        options.SetConversionTime(20us);
        QCOMPARE(b.Stored(SettingKeys::AverageCount), QStringLiteral("64"));
        QCOMPARE(b.Stored(SettingKeys::ConversionTimeUs), QStringLiteral("20"));
        options.SetAverageCount(0);
        options.SetConversionTime(900us);
        QCOMPARE(options.AverageCount(), 1);
        QCOMPARE(options.ConversionTime(), MeasuringOptions::MaxConversionTime);
        b.store.WriteSetting(SettingKeys::AverageCount, QStringLiteral("5000"));
        b.store.WriteSetting(SettingKeys::ConversionTimeUs, QStringLiteral("twelve"));
        options.Load();
        QCOMPARE(options.AverageCount(), 1);
        QCOMPARE(options.ConversionTime(), MeasuringOptions::DefaultConversionTime);
        b.store.WriteSetting(SettingKeys::AverageCount, QStringLiteral("256"));
        options.Load();
        QCOMPARE(options.AverageCount(), 256);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TestFastMode link;
    TestFastModeWindow window;
    return QTest::qExec(&link, argc, argv) | QTest::qExec(&window, argc, argv);
}

#include "test_fast_mode.moc"
