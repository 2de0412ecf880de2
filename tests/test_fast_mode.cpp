#include "meter/BatchAnswer.h"
#include "meter/Mpsse.h"
#include "state/SettingKeys.h"
#include "support/MeterBench.h"
#include "support/WindowBench.h"

#include <QtTest>

#include <chrono>
#include <numeric>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The meter bench with the converter taking its time in the engine's timeline; the link itself
// answers at once, so the tests wait for nothing.
struct FastBench : MeterBench {
    explicit FastBench(std::chrono::nanoseconds conversion = SerialAdc::TypicalConversionTime) {
        sim.Adc().SetConversionTime(conversion);
        OpenMeter();
    }
    BatchOutcome Take(const BatchPlan& plan) {
        counts.assign(static_cast<std::size_t>(plan.cycles), 0);
        return link.TakeBatch(plan, counts);
    }
    std::vector<uint16_t> Accepted(const BatchOutcome& outcome) const {
        return {counts.begin(), counts.begin() + outcome.accepted};
    }
    std::vector<uint16_t> counts;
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
    void failureEndsTheBatch_data() {
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("call");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<int>("boxes");
        const auto row = [](const char* name, SimFunction function, int call, ReadingStatus outcome,
                            const QString& text, int boxes) {
            QTest::newRow(name) << static_cast<int>(function) << call << static_cast<int>(outcome)
                                << text << boxes;
        };
        row("stale check fails", SimFunction::GetQueueStatus, 1, ReadingStatus::Failed,
            QStringLiteral("FT_GetQueueStatus - General IO Error"), 1);
        row("write fails", SimFunction::Write, 1, ReadingStatus::Failed,
            QStringLiteral("FT-Write - General IO Error"), 1);
        row("waiting for the answer fails", SimFunction::GetQueueStatus, 2, ReadingStatus::Failed,
            QStringLiteral(
                "Get USB device queue status failed while waiting to read an ADC conversion."),
            1);
        row("read fails", SimFunction::Read, 1, ReadingStatus::Failed,
            QStringLiteral("FT_Read - General IO Error"), 1);
    }
    void failureEndsTheBatch() {
        QFETCH(int, function);
        QFETCH(int, call);
        QFETCH(int, outcome);
        QFETCH(QString, statusText);
        QFETCH(int, boxes);
        FastBench b;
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

    void decodingCountsMissesForACutAnswer() {
        const BatchPlan plan{4, 2};
        const std::vector<uint8_t> cycle{0x00, 0x04, 0x80 | 0x10, 0x08, 0x08};
        std::vector<uint8_t> answer;
        for (int i = 0; i < 3; ++i) {
            answer.insert(answer.end(), cycle.begin(), cycle.end());
        }
        std::vector<uint16_t> counts(4);
        const BatchTally tally = DecodeBatch(answer, plan, counts);
        QCOMPARE(tally.accepted, 3);
        QCOMPARE(tally.misses, 1);
        QCOMPARE(counts[0], Mpsse::DecodeCount(0x90, 0x08));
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

    // The speed changes between two passes: each pass is one whole cycle or one whole batch.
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
        const std::vector<int> expected{1, 1, DefaultPlan.cycles, DefaultPlan.cycles, 1, 1};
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
