#pragma once

#include "meter/BatchPlan.h"
#include "meter/BatchesInFlight.h"
#include "meter/D2xx.h"
#include "meter/MeterChannel.h"
#include "meter/MeterModule.h"
#include "meter/ReadingOutcome.h"
#include "ports/Clock.h"
#include "ports/MainView.h"
#include "ports/Prompts.h"
#include "state/SharedState.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

// Everything that talks to the meter's FT2232: discovery and opening, the MPSSE command channel,
// error reports and the ADC conversion cycle. Failures are status codes; outcomes go to the main
// window's lamp and status label.
class MeterLink {
public:
    MeterLink(SharedState& state, D2xx& library, MainView& view, Prompts& prompts, Clock& clock);

    // The channel.
    void AddToBuffer(uint8_t value);
    DWORD WriteBytes(int32_t count);
    void SendBuffer(int32_t count);
    DWORD ReadBytes(int32_t count);
    FT_STATUS GetQueueStatus();

    // The device.
    FT_STATUS CloseDevice();
    int32_t GetFTDeviceCount();
    QString GetFTDeviceDescription(int32_t index);
    QString TrimDescription() const;
    void StoreDescription(const QString& description);
    // FT_OpenEx by description, status in FtStatus; the caller reports a failure, which may be
    // the old handle's. The new handle on success.
    FT_STATUS Open_USB_Device_By_Description(const QString& description);
    // The same for one module's interface A: by its serial number, or by its location when the
    // module has one.
    FT_STATUS Open_USB_Device_Of_Module(const MeterModule& module);
    FT_STATUS SetLatencyTimer(uint8_t milliseconds);
    FT_STATUS SetBitMode(uint8_t mask, uint8_t mode);

    void ReportDeviceError(const QString& label, FT_STATUS status);
    static QString StatusText(FT_STATUS status);

    bool SyncMPSSE();
    void OpenDevice();
    // One module of several: OpenDevice opens that module's interface A (by serial number, or by
    // location) instead of the first interface described as the meter, and a module not on the
    // bus is told as not connected. Empty, the default, is the single meter's way.
    void SetModule(std::optional<MeterModule> module) { module_ = std::move(module); }
    const std::optional<MeterModule>& Module() const { return module_; }

    // One conversion. The first failed library call ends the cycle, its report standing on the
    // lamp and status line.
    ReadingOutcome TakeReading();
    // TakeReading in steps, so that several meters' cycles run side by side and each one's waits
    // for its module's answers overlap the others'. BeginReading starts a cycle and runs it up to
    // its first wait for an answer; each PollReading looks once at the receive queue and, when
    // the answer is there or the wait has failed or run out, runs the cycle on to its next wait.
    // Both give the outcome once the cycle has ended and nothing while it waits. Taken to the end
    // the steps make exactly TakeReading's library calls, in its order. PollReading without a
    // cycle begun gives Failed and calls nothing. Nothing else is asked of the link while a cycle
    // is in progress.
    std::optional<ReadingOutcome> BeginReading();
    std::optional<ReadingOutcome> PollReading();
    bool ReadingInProgress() const { return cycle_.has_value(); }
    // Fast mode: writes batches of the plan's conversion cycles, each in one write, until
    // `inFlight` (1 or 2) are in flight, then reads the answer of the oldest. With two, the next
    // batch goes out before the answer of the one before is read, so the engine converts while
    // the host reads and publishes; a later call reads the batch left in flight. The accepted
    // counts of the batch read go to `counts` (room for plan.cycles and for the cycles of any
    // batch in flight) in order. Failures end it as they end TakeReading; a batch without a
    // single ready cycle ends the run as a reading without the ready bit does. Bytes beyond the
    // answers asked for, an answer that is not this batch's (a late one of an earlier batch), or
    // an answer behind it that does not begin where this one ends, give no count at all: the
    // batch ends as a cycle with a surplus answer does. A batch that ends without counts ends
    // every batch in flight, their answers read away unless a library call failed.
    BatchOutcome TakeBatch(const BatchPlan& plan, std::span<uint16_t> counts, int inFlight = 1);
    // Batches written and not yet read.
    int BatchesInFlightCount() const { return flights_.Count(); }
    // Reads away the answers of the batches still in flight, their counts unused, so that none of
    // them is left in the module when a run stops or another exchange begins. False when a
    // library call failed; it is reported as any failed call is.
    bool DrainBatches();

    void SetStatus(StatusColour colour, const QString& text) { view_.SetStatus(colour, text); }
    D2xx& Library() { return library_; }
    const MeterChannel& ChannelState() const { return c_; }

    // Bounds on the waits for the meter's answers.
    static constexpr int64_t EchoWaitMs = 500;
    static constexpr int64_t ReadingWaitMs = 500;

    static const QString NoReadingText;
    // A cycle's answer came with bytes from elsewhere.
    static const QString SurplusAnswerText;
    // A module that is there but may not be opened by this user (no udev rule).
    static const QString AccessDeniedText;
    // The status when the module a link addresses is not on the bus.
    static QString ModuleNotConnectedText(const MeterModule& module);

private:
    // Stages a whole command, dropping a backlog of unsent bytes when it would not fit.
    void Stage(std::initializer_list<uint8_t> bytes);
    // Polls queue status back to back until at least `wanted` bytes wait, a call fails or the
    // deadline passes. Returns the last queue-status status; `expired` tells a time-out.
    FT_STATUS WaitForBytes(int32_t wanted, Deadline& deadline, bool& expired);
    // Waits for an answer of `wanted` bytes within the cycle's deadline. A failed queue status
    // ends the cycle red with `failureText`; a silent meter ends it as no reading. Empty when the
    // answer is there.
    std::optional<ReadingOutcome> AwaitAnswer(int32_t wanted, Deadline& deadline,
                                              const char* failureText);
    // A failure that ends whatever runs: the lamp and text, and the stop request.
    void Halt(StatusColour colour, const QString& text);
    // The steps of OpenDevice.
    void Connect();
    // Ends a cycle with no usable count: yellow lamp, the no-reading text, stop.
    ReadingOutcome NoReading(ReadingStatus status, uint16_t count = 0);
    // Where a conversion cycle taken in steps stands: which answer it waits for, within the
    // cycle's one time limit.
    struct CycleInProgress {
        explicit CycleInProgress(Clock& clock) : deadline(clock, ReadingWaitMs) {}
        enum class Awaiting { Pins, Count };
        Deadline deadline;
        Awaiting awaiting = Awaiting::Pins;
        int polls = 0;
        bool ready = false;
    };
    // The steps of a cycle. Each gives the outcome when the cycle has ended there.
    std::optional<ReadingOutcome> AskForPins();
    std::optional<ReadingOutcome> TakePinAnswer();
    std::optional<ReadingOutcome> TakeCountAnswer();
    ReadingOutcome EndCycle(ReadingOutcome outcome);
    // The description of the first interface listed as the meter; empty, with the lamp and
    // status saying why, when there is none.
    std::optional<QString> FindMeterInterface();
    // SendBuffer of everything staged; false when the write failed.
    bool SendStaged();
    // FT_Close of the handle, status in FtStatus, no report.
    FT_STATUS CloseHandle();
    // ReportDeviceError with the detail an adapter gave for an earlier call.
    void ReportFailure(const QString& label, FT_STATUS status, const D2xxFailureDetail& detail);
    // The close of the old handle that failed as a Re-connect began.
    struct FailedClose {
        FT_STATUS status = FT_OK;
        D2xxFailureDetail detail;
    };
    // Reads `count` waiting bytes away in buffer-sized reads; false at the first failed read.
    bool ReadAway(int32_t count);
    // The steps of TakeBatch. Each gives false when the batch has ended, `ended` saying how.
    // Reads away whatever waits in the receive queue.
    bool DropWaitingBytes(BatchOutcome& ended);
    // Stages and sends one batch; in flight once it is all written.
    bool WriteBatch(const BatchPlan& plan, Deadline& deadline, BatchOutcome& ended);
    void StageBatch(const BatchPlan& plan, uint8_t tag);
    bool SendWholeBatch(Deadline& deadline, BatchOutcome& ended);
    BatchOutcome ReadOldestBatch(std::span<uint16_t> counts, Deadline& deadline);
    // Reads `batch`'s answer up to its first `upTo` bytes. `surplus`: more bytes were waiting
    // than the batches in flight owe.
    bool CollectAnswer(BatchInFlight& batch, int32_t upTo, Deadline& deadline, bool& surplus,
                       BatchOutcome& ended);
    // Ends a batch whose answer came with bytes from elsewhere: no count, whatever waits read
    // away.
    BatchOutcome RefuseAnswer(int cycles, Deadline& deadline);
    // Ends every batch still in flight: after a failed call nothing more is asked of the module;
    // otherwise their answers are awaited within the deadline and read away with whatever else
    // waits. `ended` turns Failed when a call fails on the way.
    void EndFlights(Deadline& deadline, BatchOutcome& ended);

    SharedState& m_;
    MeterChannel c_;
    // Fast mode batches written and not yet read, each gathering its answer over as many reads
    // as the library needs.
    BatchesInFlight flights_;
    // Which of the batch tags the next batch carries.
    int nextBatchTag_ = 0;
    D2xx& library_;
    MainView& view_;
    Prompts& prompts_;
    Clock& clock_;
    // Connecting lists every interface of a module; one denied module must not bring its hint
    // once per interface.
    bool connecting_ = false;
    bool accessHintShown_ = false;
    // The reports with an adapter's reason shown during this connection attempt.
    QStringList reportsShown_;
    std::optional<MeterModule> module_;
    std::optional<CycleInProgress> cycle_;
};
