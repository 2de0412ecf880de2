// The envelope's figures (CALCulate:ENVelope) and the burst capture (CAPTure), on the loop's
// readings in dBm with offset and losses applied. Fast mode (SENS:SPE FAST) samples the
// envelope; at normal speed the figures tell only about far-apart readings.

#include "measure/Power.h"
#include "remote/RemoteInstrument.h"
#include "remote/ScpiArguments.h"
#include "remote/ScpiDataFormat.h"
#include "remote/ScpiParameters.h"

#include <cmath>
#include <vector>

namespace {

constexpr double UsPerSecond = 1e6;
constexpr ScpiLimits WindowSeconds{Envelope::MinLengthUs / UsPerSecond,
                                   Envelope::MaxLengthUs / UsPerSecond,
                                   EnvelopeWindow{}.lengthUs / UsPerSecond};
// The CCDF's probability in percent, down to the curve's lowest.
constexpr ScpiLimits CcdfPercent{0.01, 100.0, std::nullopt};
constexpr ScpiLimits CcdfDb{-200.0, 200.0, std::nullopt};
constexpr ScpiLimits CaptureLevels{-LevelLimits::MaxLevelDbm, LevelLimits::MaxLevelDbm,
                                   CaptureSetup{}.levelDbm};
constexpr ScpiLimits HysteresisDb{0.0, 50.0, CaptureSetup{}.hysteresisDb};
constexpr ScpiLimits PretriggerPercent{0.0, 100.0, CaptureSetup{}.preTriggerPercent};
constexpr ScpiLimits CapturePoints{1, CaptureSetup::MaxReadings, CaptureSetup{}.readings};

const char* const EmptyWindow = "no readings in the envelope's window";

// Pairs of the time from the trigger reading in microseconds and the level in dBm. ASCII writes
// the times as whole numbers, exact however long the record; the blocks hold them exactly too
// (REAL,32 up to 2^24 us, some 16 s).
QByteArray CaptureDataReply(const std::vector<CapturePoint>& points, const ScpiDataFormat& format) {
    if (format.type == ScpiDataFormat::Type::Ascii) {
        QByteArray out;
        out.reserve(static_cast<qsizetype>(points.size()) * 24);
        for (const CapturePoint& point : points) {
            if (!out.isEmpty()) {
                out += ',';
            }
            out += QByteArray::number(point.offsetUs);
            out += ',';
            out += AsciiNumber(point.levelDbm);
        }
        return out;
    }
    std::vector<double> values;
    values.reserve(points.size() * 2);
    for (const CapturePoint& point : points) {
        values.push_back(static_cast<double>(point.offsetUs));
        values.push_back(point.levelDbm);
    }
    return FormattedValues(values, format);
}

} // namespace

std::optional<RemoteInstrument::Outcome> RemoteInstrument::RunEnvelope(MeterCommand command,
                                                                       const ScpiCommand& sent,
                                                                       ScpiReplyTarget& target) {
    const Envelope& figures = envelope_.Figures();
    ScpiErrorQueue& errors = target.Errors();
    const QByteArray parameter = sent.parameters.value(0);
    // A figure of the window, or 9.91E+37 with -230 when the window has none: never one from
    // before it.
    const auto figure = [&errors](std::optional<double> value, const char* why) {
        if (!value) {
            errors.Push({ScpiCode::DataStale, why});
            return Outcome{NotANumber};
        }
        return Outcome{AsciiNumber(*value)};
    };
    const char* const tooFew = figures.Readings() == 0
                                   ? EmptyWindow
                                   : "too few readings in the envelope's window for that share";
    switch (command) {
    case MeterCommand::EnvelopePeak:
        return figure(figures.PeakDbm(), EmptyWindow);
    case MeterCommand::EnvelopePeakPower:
        return figure(figures.PeakWatts(), EmptyWindow);
    case MeterCommand::EnvelopeAverage:
        return figure(figures.AverageDbm(), EmptyWindow);
    case MeterCommand::EnvelopeCrest:
        return figure(figures.CrestFactorDb(), EmptyWindow);
    case MeterCommand::EnvelopeCcdf:
        if (const auto percent = NumberArgument(parameter, ScpiUnit::None, CcdfPercent, errors)) {
            return figure(figures.CcdfDb(*percent / 100.0), tooFew);
        }
        return Outcome{NotANumber};
    case MeterCommand::EnvelopeCcdfProbability:
        if (const auto db = NumberArgument(parameter, ScpiUnit::Decibel, CcdfDb, errors)) {
            const std::optional<double> probability = figures.CcdfProbability(*db);
            return figure(probability ? std::optional<double>(*probability * 100.0) : std::nullopt,
                          EmptyWindow);
        }
        return Outcome{NotANumber};
    case MeterCommand::EnvelopeCount:
        return Outcome{QByteArray::number(figures.Readings())};
    case MeterCommand::SetEnvelopeWindow:
        if (const auto seconds = NumberArgument(parameter, ScpiUnit::None, WindowSeconds, errors)) {
            EnvelopeWindow window = figures.Window();
            window.lengthUs = std::llround(*seconds * UsPerSecond);
            envelope_.SetWindow(window);
        }
        return Outcome{};
    case MeterCommand::EnvelopeWindow:
        if (const auto seconds = QueriedValue(
                sent.parameters, figures.Window().lengthUs / UsPerSecond, WindowSeconds, errors)) {
            return Outcome{AsciiNumber(*seconds)};
        }
        return Outcome{};
    case MeterCommand::SetEnvelopeWindowMode:
        if (const auto mode = ChoiceParameter(parameter, {"SLID", "SLIDING", "BLOC", "BLOCK"})) {
            EnvelopeWindow window = figures.Window();
            window.kind = *mode < 2 ? EnvelopeWindow::Kind::Sliding : EnvelopeWindow::Kind::Block;
            envelope_.SetWindow(window);
        } else {
            errors.Push({ScpiCode::IllegalParameterValue, parameter});
        }
        return Outcome{};
    case MeterCommand::EnvelopeWindowMode:
        return Outcome{figures.Window().kind == EnvelopeWindow::Kind::Sliding ? "SLID" : "BLOC"};
    case MeterCommand::EnvelopeClear:
        envelope_.ResetFigures();
        return Outcome{};
    default:
        return std::nullopt;
    }
}

std::optional<RemoteInstrument::Outcome> RemoteInstrument::RunCapture(MeterCommand command,
                                                                      const ScpiCommand& sent,
                                                                      ScpiReplyTarget& target) {
    const Capture& capture = envelope_.Burst();
    ScpiErrorQueue& errors = target.Errors();
    const QByteArray parameter = sent.parameters.value(0);
    // A setting's query: the value CAPT:ARM arms with next.
    const auto queried = [&](double current, const ScpiLimits& limits) {
        if (const auto value = QueriedValue(sent.parameters, current, limits, errors)) {
            return Outcome{AsciiNumber(*value)};
        }
        return Outcome{};
    };
    switch (command) {
    case MeterCommand::SetCaptureLevel:
        if (const auto level = NumberArgument(parameter, ScpiUnit::Power, CaptureLevels, errors)) {
            captureSetup_.levelDbm = *level;
        }
        return Outcome{};
    case MeterCommand::CaptureLevel:
        return queried(captureSetup_.levelDbm, CaptureLevels);
    case MeterCommand::SetCaptureSlope:
        if (const auto slope = ChoiceParameter(parameter, {"POS", "POSITIVE", "NEG", "NEGATIVE"})) {
            captureSetup_.edge = *slope < 2 ? TriggerEdge::Rising : TriggerEdge::Falling;
        } else {
            errors.Push({ScpiCode::IllegalParameterValue, parameter});
        }
        return Outcome{};
    case MeterCommand::CaptureSlope:
        return Outcome{captureSetup_.edge == TriggerEdge::Rising ? "POS" : "NEG"};
    case MeterCommand::SetCaptureHysteresis:
        if (const auto db = NumberArgument(parameter, ScpiUnit::Decibel, HysteresisDb, errors)) {
            captureSetup_.hysteresisDb = *db;
        }
        return Outcome{};
    case MeterCommand::CaptureHysteresis:
        return queried(captureSetup_.hysteresisDb, HysteresisDb);
    case MeterCommand::SetCapturePretrigger:
        if (const auto percent =
                NumberArgument(parameter, ScpiUnit::None, PretriggerPercent, errors)) {
            captureSetup_.preTriggerPercent = *percent;
        }
        return Outcome{};
    case MeterCommand::CapturePretrigger:
        return queried(captureSetup_.preTriggerPercent, PretriggerPercent);
    case MeterCommand::SetCapturePoints:
        if (const auto points = IntegerArgument(parameter, CapturePoints, errors)) {
            captureSetup_.readings = *points;
        }
        return Outcome{};
    case MeterCommand::CapturePoints:
        if (const auto points =
                QueriedValue(sent.parameters, captureSetup_.readings, CapturePoints, errors)) {
            return Outcome{QByteArray::number(static_cast<int>(*points))};
        }
        return Outcome{};
    case MeterCommand::CaptureArm:
        // Every setting was checked as it came: the setup is always one the capture takes.
        if (!envelope_.Arm(captureSetup_)) {
            errors.Push({ScpiCode::SettingsConflict, "the capture's settings do not fit"});
        }
        return Outcome{};
    case MeterCommand::CaptureAbort:
        envelope_.Disarm();
        return Outcome{};
    case MeterCommand::CaptureState:
        return Outcome{CaptureStateName(capture.GetState()).toUpper().toLatin1()};
    case MeterCommand::CaptureData: {
        ScpiClientState& client = target.Client();
        if (capture.GetState() != Capture::State::Complete) {
            errors.Push({ScpiCode::DataStale, "the capture is not complete"});
            return Outcome{FormattedValues({}, client.format)};
        }
        return Outcome{CaptureDataReply(capture.Points(), client.format)};
    }
    default:
        return std::nullopt;
    }
}

void RemoteInstrument::ResetEnvelope() {
    envelope_.SetWindow(EnvelopeWindow{});
    envelope_.Disarm();
    captureSetup_ = CaptureSetup{};
}
