#include "support/SoakRun.h"

#include "meter/MeterLink.h"
#include "ports/QtEventPump.h"
#include "sim/SimulatedD2xx.h"
#include "state/SettingsStore.h"
#include "support/FakeClock.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSettingsHome.h"
#include "ui/MainWindow.h"
#include "ui/SimulatorPanel.h"
#include "ui/StatusLamp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <optional>
#include <random>

const char* SoakFaultName(SoakFault fault) {
    switch (fault) {
    case SoakFault::FailedCall:
        return "failed call";
    case SoakFault::UnwrittenCount:
        return "unwritten count";
    case SoakFault::ShortWrite:
        return "short write";
    case SoakFault::StrayBytes:
        return "stray bytes";
    case SoakFault::Unplug:
        return "unplug";
    case SoakFault::AdcPowerOff:
        return "ADC power off";
    }
    return "?";
}

uint64_t SoakTally::Injected() const {
    uint64_t sum = 0;
    for (const uint64_t n : injected) {
        sum += n;
    }
    return sum;
}

uint64_t SoakTally::Recovered() const {
    uint64_t sum = 0;
    for (const uint64_t n : recovered) {
        sum += n;
    }
    return sum;
}

namespace {

// The window's own pending events, as in the program, then the soak's step between two readings.
class SoakPump : public EventPump {
public:
    void RunPendingEvents() override {
        events_.RunPendingEvents();
        if (step) {
            step();
        }
    }
    std::function<void()> step;

private:
    QtEventPump events_;
};

// The calls of one undisturbed reading: the start, poll, result and end writes (with their
// lengths), queue status after the start, for the poll's answer and for the result, and the
// poll's and the result's reads.
constexpr std::array<uint32_t, 4> WriteLengths{3, 2, 4, 3};
constexpr uint64_t QueueStatusCalls = 3;
constexpr uint64_t ReadCalls = 2;

// Readings that must follow a fault the link absorbs before it counts as recovered.
constexpr uint64_t QuietReadings = 3;
// No fault is started this close to the end, so the last one is over before it.
constexpr uint64_t EndMargin = 20;
constexpr qsizetype ProblemsKept = 20;

const QString Ok = QStringLiteral("OK");
const QString NoDevices =
    QStringLiteral("No FTDI devices found. Please connect the meter and re-try");

QString Label(SimFunction function) {
    switch (function) {
    case SimFunction::Write:
        return QStringLiteral("FT-Write");
    case SimFunction::Read:
        return QStringLiteral("FT_Read");
    default:
        return QString::fromLatin1(SimFunctionName(function));
    }
}

// The settings file is named for the program from the first read on, as the window reads its
// offsets while it is made.
SharedState NamedState() {
    SharedState state;
    state.AppName = QStringLiteral("Wattline");
    return state;
}

size_t Index(SoakFault fault) {
    return static_cast<size_t>(fault);
}

} // namespace

struct SoakRun::Parts {
    explicit Parts(const SoakOptions& o) : options(o), random(o.seed) {
        clock.step = clock.frequency / 1000;
        sim.Rf().SetNoise(4.0, o.seed);
    }

    // One fault from its start until the readings are green again.
    struct Episode {
        SoakFault kind = SoakFault::FailedCall;
        QString what;
        QString expectedBox;    // empty: no box expected
        bool restarted = false; // put right and started again; the next reading must be good
        uint64_t quiet = 0;     // good readings since, in the same run
    };

    SoakOptions options;
    std::mt19937 random;
    SoakTally tally;

    TestSettingsHome home;
    SharedState state = NamedState();
    SettingsStore store{state.AppName};
    SimulatedD2xx sim;
    ScriptedPrompts prompts;
    SoakPump pump;
    FakeClock clock;
    MainWindow form{state, store, sim, prompts, pump, clock};
    SimulatorPanel panel{sim};

    // Looked at on every reading.
    QLabel* statusLabel = Find<QLabel>(form, "lblStatus");
    StatusLamp* lamp = Find<StatusLamp>(form, "shpOK");
    QLabel* countLabel = Find<QLabel>(form, "lblContinuous");

    std::optional<Episode> episode;
    uint64_t nextFaultAt = 0;
    bool checkpointDone = false;
    bool aborted = false;

    uint64_t Draw(uint64_t low, uint64_t high) {
        return std::uniform_int_distribution<uint64_t>(low, high)(random);
    }

    void Problem(const QString& text) {
        ++tally.problemCount;
        if (tally.problems.size() < ProblemsKept) {
            tally.problems << QStringLiteral("reading %1 (seed %2): %3")
                                  .arg(tally.readings)
                                  .arg(options.seed)
                                  .arg(text);
        }
    }

    template <typename T = QWidget> T* Find(QWidget& parent, const char* name) {
        return parent.findChild<T*>(QString::fromLatin1(name));
    }
    QString StatusText() { return statusLabel->text(); }
    QColor Lamp() { return lamp->fillColor(); }
    bool Green() { return Lamp() == ToColor(StatusColour::Green) && StatusText() == Ok; }
    QString Shown() { return QStringLiteral("lamp %1, \"%2\"").arg(Lamp().name(), StatusText()); }
    void Press(QWidget& parent, const char* name) {
        QTest::mouseClick(Find<QPushButton>(parent, name), Qt::LeftButton);
    }
    void Reconnect() {
        ++tally.reconnects;
        Press(form, "cmdOpen");
    }

    void ScheduleNextFault() {
        const uint64_t gap = options.meanFaultGap;
        nextFaultAt = tally.readings + Draw(std::max<uint64_t>(gap / 2, 1), gap + gap / 2);
    }

    // A reading as the window shows it, and where the episode stands after it.
    void OnReading(const Reading& reading) {
        ++tally.readings;
        const bool ok = reading.status == ReadingStatus::Ok;
        if (ok) {
            const uint16_t converted = sim.Adc().LastCount();
            if (reading.count != converted) {
                Problem(QStringLiteral("a good reading of %1 where the ADC converted %2%3")
                            .arg(reading.count)
                            .arg(converted)
                            .arg(episode ? QStringLiteral(" (after ") + episode->what + ')'
                                         : QString()));
            } else {
                ++tally.goodReadings;
            }
            if (!Green()) {
                Problem(QStringLiteral("a good reading shown with ") + Shown());
            }
            if (countLabel->text() != QString::number(reading.count)) {
                Problem(QStringLiteral("the count shown is not the reading's"));
            }
        }
        if (!episode) {
            if (!ok) {
                Problem(QStringLiteral("a reading failed with no fault made: ") + Shown());
            }
            return;
        }
        if (episode->restarted) {
            if (ok) {
                EndEpisode(true);
            } else {
                Problem(QStringLiteral("no good reading after putting right ") + episode->what +
                        QStringLiteral(": ") + Shown());
            }
            return;
        }
        if (ok && ++episode->quiet >= QuietReadings) {
            const bool absorbable = episode->kind == SoakFault::UnwrittenCount ||
                                    episode->kind == SoakFault::ShortWrite ||
                                    episode->kind == SoakFault::StrayBytes;
            if (!absorbable) {
                Problem(episode->what + QStringLiteral(" did not end the run"));
            }
            EndEpisode(absorbable);
        }
    }

    void EndEpisode(bool recovered) {
        if (recovered) {
            ++tally.recovered[Index(episode->kind)];
        }
        tally.boxes += static_cast<uint64_t>(prompts.shown.size());
        prompts.shown.clear();
        sim.Faults().Clear();
        episode.reset();
        ScheduleNextFault();
    }

    // Between two readings: the checkpoint, the end of the soak, the next fault.
    void Step() {
        if (!checkpointDone && options.checkpoint > 0 && tally.readings >= options.checkpoint) {
            checkpointDone = true;
            if (options.atCheckpoint) {
                options.atCheckpoint();
            }
        }
        if (episode) {
            return;
        }
        if (tally.readings >= options.readings) {
            Press(form, "cmdStop");
        } else if (tally.readings >= nextFaultAt && tally.readings + EndMargin < options.readings) {
            Inject(options.faults[Draw(0, options.faults.size() - 1)]);
        }
    }

    SimFunction DrawFunction() {
        constexpr std::array<SimFunction, 3> functions{
            SimFunction::Write, SimFunction::GetQueueStatus, SimFunction::Read};
        return functions[Draw(0, functions.size() - 1)];
    }
    // The number of a call of `function` within the next reading.
    uint64_t DrawCall(SimFunction function, uint64_t& offset) {
        const uint64_t calls = function == SimFunction::Write  ? WriteLengths.size()
                               : function == SimFunction::Read ? ReadCalls
                                                               : QueueStatusCalls;
        offset = Draw(0, calls - 1);
        return sim.Faults().Calls(function) + 1 + offset;
    }

    void Inject(SoakFault kind) {
        Episode e;
        e.kind = kind;
        FaultPlan& plan = sim.Faults();
        uint64_t offset = 0;
        switch (kind) {
        case SoakFault::FailedCall: {
            const SimFunction function = DrawFunction();
            const uint64_t call = DrawCall(function, offset);
            const auto status = static_cast<FT_STATUS>(Draw(FT_INVALID_HANDLE, FT_OTHER_ERROR));
            if (offset == 0) {
                // The panel's one-shot failure of the next call, as a user would arm it.
                Find<QComboBox>(panel, "cboFailFunction")
                    ->setCurrentIndex(static_cast<int>(SimFunctionIndex(function)));
                Find<QSpinBox>(panel, "spnFailStatus")->setValue(static_cast<int>(status));
                Press(panel, "cmdArm");
            } else {
                plan.FailCall(function, call, status);
            }
            e.expectedBox = Label(function) + MeterLink::StatusText(status);
            e.what = QStringLiteral("%1 failing with %2 on call %3 of the reading")
                         .arg(QString::fromLatin1(SimFunctionName(function)))
                         .arg(status)
                         .arg(offset + 1);
            break;
        }
        case SoakFault::UnwrittenCount: {
            const SimFunction function = DrawFunction();
            plan.LeaveCountUnwritten(function, DrawCall(function, offset));
            e.what = QStringLiteral("%1 leaving its count unwritten on call %2 of the reading")
                         .arg(QString::fromLatin1(SimFunctionName(function)))
                         .arg(offset + 1);
            break;
        }
        case SoakFault::ShortWrite: {
            const uint64_t call = DrawCall(SimFunction::Write, offset);
            const auto accepted = static_cast<uint32_t>(Draw(0, WriteLengths[offset] - 1));
            plan.WriteShort(call, accepted);
            e.what = QStringLiteral("write %1 of the reading taking %2 of %3 bytes")
                         .arg(offset + 1)
                         .arg(accepted)
                         .arg(WriteLengths[offset]);
            break;
        }
        case SoakFault::StrayBytes: {
            const SimFunction function = DrawFunction();
            const uint64_t call = DrawCall(function, offset);
            std::vector<uint8_t> bytes(Draw(1, 3));
            for (uint8_t& b : bytes) {
                b = static_cast<uint8_t>(Draw(0, 255));
            }
            plan.LeaveStrayBytes(function, call, bytes);
            e.what = QStringLiteral("%1 stray bytes before call %2 of %3 in the reading")
                         .arg(bytes.size())
                         .arg(offset + 1)
                         .arg(QString::fromLatin1(SimFunctionName(function)));
            break;
        }
        case SoakFault::Unplug:
            Find<QCheckBox>(panel, "chkModuleAttached")->click();
            e.expectedBox = Label(SimFunction::Write) + MeterLink::StatusText(FT_IO_ERROR);
            e.what = QStringLiteral("unplugging the module");
            break;
        case SoakFault::AdcPowerOff:
            Find<QCheckBox>(panel, "chkAdcPower")->click();
            e.what = QStringLiteral("switching the ADC off");
            break;
        }
        ++tally.injected[Index(kind)];
        episode = e;
    }

    // The run has ended on the episode's fault: what the window shows, and the boxes.
    void CheckShown() {
        const Episode& e = *episode;
        const QStringList boxes = prompts.texts();
        const QString prefix = e.what + QStringLiteral(" ended the run with ");
        switch (e.kind) {
        case SoakFault::FailedCall:
        case SoakFault::Unplug:
            if (Lamp() != ToColor(StatusColour::Red) || StatusText().isEmpty()) {
                Problem(prefix + Shown());
            }
            if (boxes != QStringList{e.expectedBox}) {
                Problem(prefix + QStringLiteral("the boxes \"") +
                        boxes.join(QStringLiteral("\", \"")) + QStringLiteral("\""));
            }
            break;
        case SoakFault::AdcPowerOff:
            if (Lamp() != ToColor(StatusColour::Yellow) ||
                StatusText() != MeterLink::NoReadingText) {
                Problem(prefix + Shown());
            }
            if (!boxes.isEmpty()) {
                Problem(prefix + QStringLiteral("a box: ") + boxes.join(QStringLiteral(", ")));
            }
            break;
        case SoakFault::UnwrittenCount:
        case SoakFault::ShortWrite:
        case SoakFault::StrayBytes:
            if (Lamp() == ToColor(StatusColour::Green) || StatusText().isEmpty()) {
                Problem(prefix + Shown());
            }
            if (boxes.size() > 1) {
                Problem(prefix + QStringLiteral("%1 boxes").arg(boxes.size()));
            }
            break;
        }
    }

    // What a user does once the fault has been seen: the panel put right, Re-connect.
    bool PutRight() {
        const qsizetype boxesBefore = prompts.shown.size();
        switch (episode->kind) {
        case SoakFault::Unplug:
            if (Draw(0, 1) == 0) {
                // Re-connect while still unplugged first.
                Reconnect();
                if (Lamp() != ToColor(StatusColour::Yellow) || StatusText() != NoDevices ||
                    state.DeviceOpen) {
                    Problem(QStringLiteral("Re-connect with the module unplugged shows ") +
                            Shown());
                }
            }
            Find<QCheckBox>(panel, "chkModuleAttached")->click();
            Reconnect();
            break;
        case SoakFault::AdcPowerOff:
            Find<QCheckBox>(panel, "chkAdcPower")->click();
            break;
        default:
            Reconnect();
            break;
        }
        if (prompts.shown.size() != boxesBefore) {
            Problem(QStringLiteral("putting right ") + episode->what + QStringLiteral(" brought ") +
                    prompts.texts().mid(boxesBefore).join(QStringLiteral(", ")));
        }
        if (!state.DeviceOpen) {
            Problem(QStringLiteral("the meter is not open after putting right ") + episode->what +
                    QStringLiteral(": ") + Shown());
            return false;
        }
        if (episode->kind != SoakFault::AdcPowerOff && !Green()) {
            Problem(QStringLiteral("Re-connect after ") + episode->what +
                    QStringLiteral(" shows ") + Shown());
        }
        episode->restarted = true;
        return true;
    }

    // After a run has ended before the soak's end; false when the soak cannot go on.
    bool AfterRun() {
        if (!episode) {
            Problem(QStringLiteral("the run ended with no fault made: ") + Shown());
            Reconnect();
            return state.DeviceOpen;
        }
        if (episode->restarted) {
            // Put right and started again, and still no good reading.
            return false;
        }
        ++tally.endedRun[Index(episode->kind)];
        CheckShown();
        return PutRight();
    }

    void Run() {
        QObject::connect(&form.Measuring().Feed(), &ReadingFeed::readingTaken, &form,
                         [this](const Reading& reading) { OnReading(reading); });
        form.Load();
        form.show();
        panel.show();
        if (options.withBench) {
            form.ShowBench();
        }
        if (!Green()) {
            Problem(QStringLiteral("the window starts with ") + Shown());
        }
        // The start-up's own boxes (a fresh settings folder has no Default.cal) are answered.
        prompts.shown.clear();
        ScheduleNextFault();
        pump.step = [this] { Step(); };
        while (!aborted) {
            const uint64_t before = tally.readings;
            ++tally.runs;
            Press(form, "cmdContinuous");
            if (tally.readings == before) {
                Problem(QStringLiteral("Start took no reading: ") + Shown());
                aborted = true;
            } else if (tally.readings >= options.readings && !episode) {
                break;
            } else if (!AfterRun()) {
                aborted = true;
            }
        }
        pump.step = {};
        if (episode) {
            Problem(QStringLiteral("the soak ended during ") + episode->what);
        }
        tally.boxes += static_cast<uint64_t>(prompts.shown.size());
        form.close();
    }
};

SoakRun::SoakRun(SoakOptions options) : options_(std::move(options)) {}

SoakRun::~SoakRun() = default;

SoakTally SoakRun::Run() {
    parts_ = std::make_unique<Parts>(options_);
    parts_->Run();
    SoakTally tally = parts_->tally;
    parts_.reset();
    return tally;
}
