#include "app/CalibrationCommandLine.h"

#include "calibration/CalibrationKind.h"

#include <QDir>
#include <QFileInfo>

QString CalibrationOptions::Take(const QCommandLineParser& parser, bool overwrite,
                                 RunOptions& run) const {
    for (const QCommandLineOption* part : {&generator, &reference, &out}) {
        if (parser.isSet(*part) && !parser.isSet(calibrate)) {
            return QStringLiteral("--%1 needs --calibrate").arg(part->names().first());
        }
    }
    if (!parser.isSet(calibrate)) {
        return QString();
    }
    if (!run.headless) {
        return QStringLiteral("--calibrate needs --headless; in the window it is Tools > "
                              "Automatic calibration");
    }
    if (!parser.isSet(generator) || !parser.isSet(out)) {
        return QStringLiteral("--calibrate needs --generator and --out");
    }
    if (!run.logPath.isEmpty() || run.servePort || run.mqtt || run.metricsPort) {
        return QStringLiteral("--calibrate holds the meter for itself: leave out --log, --serve, "
                              "--mqtt and --metrics");
    }
    const PlanRead read = ReadPlanFile(parser.value(calibrate));
    if (!read.plan) {
        return read.error;
    }
    CalibrationRequest request;
    request.plan = *read.plan;
    request.generatorResource = parser.value(generator);
    request.referenceResource = parser.value(reference);
    request.outPath = parser.value(out);
    request.overwrite = overwrite;
    if (request.generatorResource.isEmpty() ||
        (parser.isSet(reference) && request.referenceResource.isEmpty())) {
        return QStringLiteral("--generator and --reference need a resource such as "
                              "TCPIP::192.168.1.20::5025::SOCKET");
    }
    const QFileInfo target(request.outPath);
    if (request.outPath.isEmpty() || target.isDir()) {
        return QStringLiteral("--out needs the name of the calibration file to write");
    }
    if (!target.absoluteDir().exists()) {
        return QStringLiteral("--out: the folder %1 does not exist")
            .arg(QDir::toNativeSeparators(target.absolutePath()));
    }
    if (target.exists() && !overwrite) {
        return QStringLiteral("%1 exists; give --overwrite to replace it once the calibration is "
                              "complete (a calibration that does not complete never touches it)")
            .arg(request.outPath);
    }
    if (const QString problem = PlanProblemFor(request.plan, KindOfOutput(request.outPath));
        !problem.isEmpty()) {
        return problem;
    }
    run.calibrate = request;
    return QString();
}
