#include "app/EnvelopeCommandLine.h"

#include "measure/LevelLimits.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <chrono>
#include <cmath>

namespace {

constexpr double MaxHysteresisDb = 50.0;
// A keyed period of up to a minute each way.
constexpr int MaxKeyedMs = 60'000;

std::optional<double> NumberIn(const QString& text, double lowest, double highest) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}

} // namespace

QString EnvelopeOptions::Take(const QCommandLineParser& parser, bool overwrite,
                              RunOptions& run) const {
    if (const QString refusal = TakeCapture(parser, overwrite, run); !refusal.isEmpty()) {
        return refusal;
    }
    return TakeSimEnvelope(parser, run);
}

QString EnvelopeOptions::TakeCapture(const QCommandLineParser& parser, bool overwrite,
                                     RunOptions& run) const {
    for (const QCommandLineOption* part : {&edge, &hysteresis, &pretrigger, &points, &out}) {
        if (parser.isSet(*part) && !parser.isSet(capture)) {
            return QStringLiteral("--%1 needs --capture").arg(part->names().first());
        }
    }
    if (!parser.isSet(capture)) {
        return QString();
    }
    if (!run.headless) {
        return QStringLiteral("--capture needs --headless; in the window it is the bench's "
                              "Burst capture");
    }
    if (!run.logPath.isEmpty() || run.calibrate) {
        return QStringLiteral("--capture holds the meter for itself: leave out --log and "
                              "--calibrate");
    }
    if (run.speed == MeasuringSpeed::Normal) {
        return QStringLiteral("--capture measures in fast mode: leave out --speed normal");
    }
    CaptureRequest request;
    CaptureSetup& setup = request.setup;
    const std::optional<double> level = LevelLimits::LevelFromText(parser.value(capture));
    if (!level) {
        return QStringLiteral("--capture \"%1\" is not a level from -300 to 300 dBm")
            .arg(parser.value(capture));
    }
    setup.levelDbm = *level;
    if (parser.isSet(edge)) {
        const QString name = parser.value(edge).toLower();
        if (name != QStringLiteral("rising") && name != QStringLiteral("falling")) {
            return QStringLiteral("--capture-edge \"%1\" is not rising or falling")
                .arg(parser.value(edge));
        }
        setup.edge = name == QStringLiteral("rising") ? TriggerEdge::Rising : TriggerEdge::Falling;
    }
    if (parser.isSet(hysteresis)) {
        const std::optional<double> db = NumberIn(parser.value(hysteresis), 0.0, MaxHysteresisDb);
        if (!db) {
            return QStringLiteral("--capture-hysteresis \"%1\" is not a level from 0 to 50 dB")
                .arg(parser.value(hysteresis));
        }
        setup.hysteresisDb = *db;
    }
    if (parser.isSet(pretrigger)) {
        const std::optional<double> percent = NumberIn(parser.value(pretrigger), 0.0, 100.0);
        if (!percent) {
            return QStringLiteral("--capture-pretrigger \"%1\" is not a share from 0 to 100 %")
                .arg(parser.value(pretrigger));
        }
        setup.preTriggerPercent = *percent;
    }
    if (parser.isSet(points)) {
        bool ok = false;
        const int readings = parser.value(points).toInt(&ok);
        if (!ok || readings < 1 || readings > CaptureSetup::MaxReadings) {
            return QStringLiteral("--capture-points \"%1\" is not a number of readings from 1 to "
                                  "100000")
                .arg(parser.value(points));
        }
        setup.readings = readings;
    }
    if (!parser.isSet(out) || parser.value(out).isEmpty()) {
        return QStringLiteral("--capture needs --capture-out FILE.csv, or - for standard output");
    }
    request.outPath = parser.value(out);
    if (request.outPath != QStringLiteral("-")) {
        const QFileInfo target(request.outPath);
        if (target.isDir()) {
            return QStringLiteral("--capture-out needs the name of the CSV file to write");
        }
        if (!target.absoluteDir().exists()) {
            return QStringLiteral("--capture-out: the folder %1 does not exist")
                .arg(QDir::toNativeSeparators(target.absolutePath()));
        }
        if (target.exists() && !overwrite) {
            return QStringLiteral("%1 exists and is kept: add --overwrite to replace it once the "
                                  "capture is complete, or choose another name")
                .arg(request.outPath);
        }
    }
    run.capture = request;
    return QString();
}

QString EnvelopeOptions::TakeSimEnvelope(const QCommandLineParser& parser, RunOptions& run) const {
    for (const QCommandLineOption* part : {&simKeyed, &simToneSpacing}) {
        if (parser.isSet(*part) && !parser.isSet(simEnvelope)) {
            return QStringLiteral("--%1 needs --sim-envelope").arg(part->names().first());
        }
    }
    if (!parser.isSet(simEnvelope)) {
        return QString();
    }
    if (run.backend != Backend::Simulated) {
        return QStringLiteral("--sim-envelope needs --simulate");
    }
    const QString name = parser.value(simEnvelope).toLower();
    EnvelopeSetup setup;
    if (name == QStringLiteral("steady")) {
        setup.shape = EnvelopeSetup::Shape::Steady;
    } else if (name == QStringLiteral("two-tone")) {
        setup.shape = EnvelopeSetup::Shape::TwoTone;
    } else if (name == QStringLiteral("keyed")) {
        setup.shape = EnvelopeSetup::Shape::Keyed;
    } else if (name == QStringLiteral("rayleigh")) {
        setup.shape = EnvelopeSetup::Shape::Rayleigh;
    } else {
        return QStringLiteral("--sim-envelope \"%1\" is not steady, two-tone, keyed or rayleigh")
            .arg(parser.value(simEnvelope));
    }
    if (parser.isSet(simKeyed)) {
        if (setup.shape != EnvelopeSetup::Shape::Keyed) {
            return QStringLiteral("--sim-keyed needs --sim-envelope keyed");
        }
        static const QRegularExpression onOff(QStringLiteral("^(\\d{1,5})/(\\d{1,5})$"));
        const QRegularExpressionMatch match = onOff.match(parser.value(simKeyed));
        const int onMs = match.hasMatch() ? match.captured(1).toInt() : -1;
        const int offMs = match.hasMatch() ? match.captured(2).toInt() : -1;
        if (onMs < 0 || offMs < 0 || onMs + offMs == 0 || onMs > MaxKeyedMs || offMs > MaxKeyedMs) {
            return QStringLiteral("--sim-keyed \"%1\" is not on and off times in milliseconds "
                                  "(up to 60000 each, not both 0), such as 5/15")
                .arg(parser.value(simKeyed));
        }
        setup.onTime = std::chrono::milliseconds(onMs);
        setup.offTime = std::chrono::milliseconds(offMs);
    }
    if (parser.isSet(simToneSpacing)) {
        if (setup.shape != EnvelopeSetup::Shape::TwoTone) {
            return QStringLiteral("--sim-tone-spacing needs --sim-envelope two-tone");
        }
        const std::optional<double> hz = NumberIn(parser.value(simToneSpacing), 0.001, 1e9);
        if (!hz) {
            return QStringLiteral("--sim-tone-spacing \"%1\" is not a spacing from 0.001 Hz to "
                                  "1 GHz")
                .arg(parser.value(simToneSpacing));
        }
        setup.toneSpacingHz = *hz;
    }
    run.simEnvelope = setup;
    return QString();
}
