#pragma once

#include "meter/MeterLink.h"
#include "sim/SimCall.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

// What the meter link documents for a failed library call at each step of connecting and of a
// conversion cycle: the lamp and status line it ends with, and the boxes shown on the way. The
// fault sweeps of every backend hold their outcomes against these.
namespace outcomes {

inline const QString Ok = QStringLiteral("OK");
inline const QString NoDevices =
    QStringLiteral("No FTDI devices found. Please connect the meter and re-try");
inline const QString NoMatch =
    QStringLiteral("No DLP2232M A device found. Please re-connect the meter and re-try");
inline const QString OpenFailed =
    QStringLiteral("The open for the meter did not complete successfully.");
inline const QString FirstQueueFailed =
    QStringLiteral("Get USB Device QueuStatus command failed in procedure OpenDevice");
inline const QString LatencyFailed = QStringLiteral("Set USB Device Latency Timer failed");
inline const QString ResetFailed = QStringLiteral("Device reset failed in procedure OpenDevice.");
inline const QString MpsseFailed =
    QStringLiteral("Set to MPSSE mode failed in procedure OpenDevice.");
inline const QString NoSync =
    QStringLiteral("Unable to synchronise the MPSSE write/read cycle in procedure OpenDevice.");
inline const QString SetUpRejected =
    QStringLiteral("Possible bad command detected in procedure OpenDevice.");
inline const QString CloseFailed = QStringLiteral("Attempt to close DLP2232M failed.");
inline const QString PollFailed =
    QStringLiteral("Get USB device queue status failed in procedureTakeReading.");
inline const QString ResultFailed =
    QStringLiteral("Get USB device queue status failed while waiting to read an ADC conversion.");
inline const QString NoReading =
    QStringLiteral("No reading received - please check the ADC power is turned on.");

// Where a library call stands: connecting, a conversion cycle, or re-connecting.
enum class Phase { Connect, Reading, Reconnect };
inline const char* PhaseName(Phase phase) {
    switch (phase) {
    case Phase::Connect:
        return "connect";
    case Phase::Reading:
        return "reading";
    case Phase::Reconnect:
        return "re-connect";
    }
    return "";
}

// What the lamp and status line show at one moment.
struct Shown {
    StatusColour colour = StatusColour::Yellow;
    QString text;
};

inline QString ColourName(StatusColour colour) {
    switch (colour) {
    case StatusColour::Green:
        return QStringLiteral("green");
    case StatusColour::Yellow:
        return QStringLiteral("yellow");
    case StatusColour::Red:
        return QStringLiteral("red");
    case StatusColour::Amber:
        return QStringLiteral("amber");
    }
    return {};
}

inline QString Describe(const Shown& shown) {
    return ColourName(shown.colour) + QStringLiteral(" \"") + shown.text + QStringLiteral("\"");
}

// The documented end of one failure event: the lamp and status line, the boxes shown on the way,
// and, for a conversion cycle, whether it ends the measuring run.
struct Expected {
    Shown shown;
    QStringList boxes;
    bool stops = false;
};

// Names each call of a connection or conversion cycle by the step of the link it serves: the
// command it writes, or the command written last for queue statuses and reads.
class StepNames {
public:
    explicit StepNames(std::string meter) : meter_(std::move(meter)) {}

    QString Next(const SimCall& call) {
        QString step;
        switch (call.function) {
        case SimFunction::ListDevices:
            step = call.flags == FT_LIST_NUMBER_ONLY ? QStringLiteral("device count")
                   : call.description == meter_      ? QStringLiteral("listing the meter")
                                                     : QStringLiteral("listing another device");
            break;
        case SimFunction::OpenEx:
            command_ = QStringLiteral("open");
            step = command_;
            break;
        case SimFunction::Close:
            step = QStringLiteral("close");
            break;
        case SimFunction::SetLatencyTimer:
            step = QStringLiteral("latency timer");
            break;
        case SimFunction::SetBitMode:
            command_ =
                call.mode == 0 ? QStringLiteral("bit mode reset") : QStringLiteral("MPSSE mode");
            step = command_;
            break;
        case SimFunction::Write:
            command_ = CommandOf(call.written);
            step = command_ + QStringLiteral(" write");
            break;
        case SimFunction::GetQueueStatus:
            step = command_ + QStringLiteral(" queue status");
            break;
        case SimFunction::Read:
            step = command_ + QStringLiteral(" read");
            break;
        }
        // A wait that polls more than once has a position for each poll.
        const int seen = ++seen_[step];
        return seen == 1 ? step : step + QStringLiteral(" %1").arg(seen);
    }

private:
    static QString CommandOf(const std::vector<uint8_t>& bytes) {
        if (bytes == std::vector<uint8_t>{0xAA}) {
            return QStringLiteral("sync");
        }
        if (bytes.size() == 7 && bytes[0] == 0x80) {
            return QStringLiteral("set-up");
        }
        if (bytes.size() == 3 && bytes[0] == 0x80) {
            return (bytes[1] & 0x08) != 0 ? QStringLiteral("deselect") : QStringLiteral("select");
        }
        if (bytes == std::vector<uint8_t>{0x81, 0x87}) {
            return QStringLiteral("poll");
        }
        if (!bytes.empty() && bytes[0] == 0x24) {
            return QStringLiteral("result");
        }
        return QStringLiteral("unknown command");
    }

    std::string meter_;
    QString command_;
    QHash<QString, int> seen_;
};

inline QString ReportLabel(SimFunction function, const QString& step) {
    switch (function) {
    case SimFunction::ListDevices:
        return step == QStringLiteral("device count") ? QStringLiteral("GetFTDeviceCount")
                                                      : QStringLiteral("GetFTDeviceDescription");
    case SimFunction::OpenEx:
        return QStringLiteral("Open_USB_Device_By_Description");
    case SimFunction::Close:
        return QStringLiteral("FT_Close");
    case SimFunction::GetQueueStatus:
        return QStringLiteral("FT_GetQueueStatus");
    case SimFunction::Read:
        return QStringLiteral("FT_Read");
    case SimFunction::Write:
        return QStringLiteral("FT-Write");
    case SimFunction::SetLatencyTimer:
    case SimFunction::SetBitMode:
        break;
    }
    return {};
}

// How a failed close of the old handle left the module.
enum class FailedClose { HoldsModule, LetsModuleGo };

// The documented end of a connection whose call at `step` failed with `status`. A failed close
// that still holds the module makes the open refuse it, and the close's report is what the user
// learns; one that let the module go is no failure at all, and the same Re-connect opens it.
inline Expected ConnectFailure(const QString& step, SimFunction function, FT_STATUS status,
                               FailedClose failedClose) {
    const QString text = MeterLink::StatusText(status);
    const QStringList report{text.isEmpty() ? QString() : ReportLabel(function, step) + text};
    const auto red = [](const QString& line) { return Shown{StatusColour::Red, line}; };
    if (step == QStringLiteral("close")) {
        return failedClose == FailedClose::HoldsModule ? Expected{red(CloseFailed), report}
                                                       : Expected{{StatusColour::Green, Ok}, {}};
    }
    if (step == QStringLiteral("device count")) {
        return {{StatusColour::Yellow, NoDevices}, report};
    }
    if (step == QStringLiteral("listing another device")) {
        return {{StatusColour::Green, Ok}, report};
    }
    if (step == QStringLiteral("listing the meter")) {
        return {{StatusColour::Yellow, NoMatch}, report};
    }
    if (step == QStringLiteral("open")) {
        return {red(OpenFailed), report};
    }
    if (step == QStringLiteral("open queue status")) {
        return {red(FirstQueueFailed), report};
    }
    if (step == QStringLiteral("latency timer")) {
        return {red(LatencyFailed), {}};
    }
    if (step == QStringLiteral("bit mode reset")) {
        return {red(ResetFailed), {}};
    }
    if (step == QStringLiteral("MPSSE mode")) {
        return {red(MpsseFailed), {}};
    }
    if (step.startsWith(QStringLiteral("MPSSE mode ")) || step.startsWith(QStringLiteral("sync"))) {
        return {red(NoSync), report};
    }
    if (step == QStringLiteral("set-up write")) {
        // The set-up bytes stay staged and go out ahead of the first reading's.
        return {{StatusColour::Green, Ok}, report};
    }
    if (step.startsWith(QStringLiteral("set-up queue status"))) {
        return {{StatusColour::Yellow, SetUpRejected}, report};
    }
    return {{StatusColour::Red, QStringLiteral("no documented outcome for ") + step}, {}};
}

// The documented end of a conversion cycle whose call at `step` failed with `status`: the report
// stays on show, except where the cycle names the wait that failed.
inline Expected ReadingFailure(const QString& step, SimFunction function, FT_STATUS status) {
    const QString text = MeterLink::StatusText(status);
    const QString report = text.isEmpty() ? QString() : ReportLabel(function, step) + text;
    QString line = report;
    if (step.startsWith(QStringLiteral("poll queue status"))) {
        line = PollFailed;
    } else if (step.startsWith(QStringLiteral("result queue status"))) {
        line = ResultFailed;
    }
    return {{StatusColour::Red, line}, {report}, true};
}

} // namespace outcomes
