#include "app/MeterCommandLine.h"

#include "sim/RfSource.h"

#include <algorithm>
#include <cmath>

namespace {

// A simulated input level from its text, within what the simulated source takes.
std::optional<double> SimulatedLevel(const QString& text) {
    bool ok = false;
    const double level = text.toDouble(&ok);
    if (!ok || !std::isfinite(level) || level < RfSource::MinimumLevelDbm ||
        level > RfSource::MaximumLevelDbm) {
        return std::nullopt;
    }
    return level;
}

std::optional<CouplerPorts> ParseCoupling(const QString& text) {
    const QStringList parts = text.split(u',');
    if (parts.size() != 2) {
        return std::nullopt;
    }
    CouplerPorts ports;
    for (const auto& [part, kept] : {std::pair{parts.at(0), &ports.forwardCouplingDb},
                                     std::pair{parts.at(1), &ports.reflectedCouplingDb}}) {
        bool ok = false;
        const double db = part.trimmed().toDouble(&ok);
        // A coupler's port lies below the line, by at most what any coupler is built with.
        if (!ok || !std::isfinite(db) || db < 0.0 || db > 100.0) {
            return std::nullopt;
        }
        *kept = db;
    }
    return ports;
}

} // namespace

QString MeterOptions::Take(const QCommandLineParser& parser, RunOptions& run) const {
    if (parser.isSet(meter)) {
        if (!run.headless || run.logPath.isEmpty()) {
            return QStringLiteral("--meter needs --headless and --log");
        }
        if (run.servePort || run.mqtt || run.metricsPort || run.calibrate || run.simGeneratorPort ||
            run.capture) {
            return QStringLiteral("--meter measures for the log alone: leave out --serve, "
                                  "--mqtt, --metrics, --calibrate, --capture and --sim-generator");
        }
        if (run.speed == MeasuringSpeed::Fast) {
            return QStringLiteral("--meter measures at normal speed: leave out --speed fast");
        }
        MeterSelection selection;
        const QString value = parser.value(meter).trimmed();
        if (value.compare(QStringLiteral("all"), Qt::CaseInsensitive) == 0) {
            selection.all = true;
        } else {
            for (const QString& serial : value.split(u',')) {
                if (serial.trimmed().isEmpty()) {
                    return QStringLiteral("--meter \"%1\" is not \"all\" or a list of serial "
                                          "numbers")
                        .arg(parser.value(meter));
                }
                selection.serials << serial.trimmed();
            }
        }
        run.meterRun.meters = selection;
    }
    if (parser.isSet(coupling)) {
        if (!run.meterRun.meters) {
            return QStringLiteral("--coupling needs --meter with the forward and the reflected "
                                  "meter");
        }
        run.meterRun.coupling = ParseCoupling(parser.value(coupling));
        if (!run.meterRun.coupling) {
            return QStringLiteral("--coupling \"%1\" is not two coupling factors from 0 to 100 "
                                  "dB, forward,reflected")
                .arg(parser.value(coupling));
        }
    }
    return {};
}

std::optional<double> SimulatedLevelOf(const RunOptions& run, std::size_t module) {
    const auto own = run.meterRun.simModuleLevels.find(static_cast<int>(module) + 1);
    return own != run.meterRun.simModuleLevels.end() ? std::optional<double>(own->second)
                                                     : run.simLevelDbm;
}

QString TakeSimulatedLevels(const QStringList& values, RunOptions& run) {
    for (const QString& value : values) {
        const qsizetype colon = value.indexOf(u':');
        const std::optional<double> level =
            SimulatedLevel(colon < 0 ? value : value.mid(colon + 1));
        if (!level) {
            return QStringLiteral("--sim-level \"%1\" is not a level from -90 to 20 dBm, nor "
                                  "<module>:<level>")
                .arg(value);
        }
        if (colon < 0) {
            run.simLevelDbm = *level;
            continue;
        }
        bool ok = false;
        const int module = value.left(colon).toInt(&ok);
        if (!ok || module < 1 || module > run.simulatedModules) {
            return QStringLiteral("--sim-level \"%1\": the simulated modules are 1 to %2")
                .arg(value, QString::number(run.simulatedModules));
        }
        run.meterRun.simModuleLevels[module] = *level;
    }
    return {};
}

std::vector<std::size_t> ChooseMeters(const MeterSelection& selection,
                                      const std::vector<MeterModule>& present, QString& refusal) {
    std::vector<std::size_t> chosen;
    if (selection.all) {
        for (std::size_t index = 0; index < present.size(); ++index) {
            chosen.push_back(index);
        }
        return chosen;
    }
    QStringList names;
    for (const MeterModule& module : present) {
        names << module.Name();
    }
    const QString presentText =
        names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
    for (const QString& wanted : selection.serials) {
        const auto found = std::find_if(present.begin(), present.end(), [&](const MeterModule& m) {
            return m.Name() == wanted || (!m.location && m.serial == wanted);
        });
        if (found == present.end()) {
            refusal =
                QStringLiteral("no meter %1 is present (present: %2)").arg(wanted, presentText);
            return {};
        }
        const auto index = static_cast<std::size_t>(found - present.begin());
        if (std::find(chosen.begin(), chosen.end(), index) != chosen.end()) {
            refusal = QStringLiteral("--meter names %1 twice").arg(wanted);
            return {};
        }
        chosen.push_back(index);
    }
    return chosen;
}
