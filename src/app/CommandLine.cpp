#include "app/CommandLine.h"

#include "app/CalibrationCommandLine.h"
#include "app/EnvelopeCommandLine.h"
#include "app/MeterCommandLine.h"
#include "app/PasswordFile.h"
#include "app/ScpiTokenSource.h"
#include "calibration/FrequencyText.h"
#include "logbook/LogAppend.h"
#include "measure/LevelPresentation.h"
#include "publish/MetricsPort.h"
#include "remote/GeneratorServer.h"
#include "remote/ScpiServer.h"
#include "sim/RfSource.h"
#include "sim/SimulatedGenerator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// QCommandLineParser has no options with an optional value: --serve, --metrics or
// --sim-generator followed by a number takes it as the port (the program takes no other bare
// argument), a bare one means the default.
QStringList WithPortDefaults(const QStringList& arguments) {
    const std::pair<QString, quint16> portOptions[] = {
        {QStringLiteral("--serve"), ScpiServer::DefaultPort},
        {QStringLiteral("--metrics"), DefaultMetricsPort},
        {QStringLiteral("--sim-generator"), GeneratorServer::DefaultPort}};
    QStringList joined;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const auto option =
            std::find_if(std::begin(portOptions), std::end(portOptions),
                         [&](const auto& known) { return known.first == arguments.at(i); });
        if (option == std::end(portOptions)) {
            joined << arguments.at(i);
            continue;
        }
        const QString next = arguments.value(i + 1);
        const bool portFollows =
            !next.isEmpty() &&
            std::all_of(next.begin(), next.end(), [](QChar c) { return c.isDigit(); });
        joined << option->first + QLatin1Char('=') +
                      (portFollows ? next : QString::number(option->second));
        i += portFollows ? 1 : 0;
    }
    return joined;
}

// --simulate is a plain switch to the parser; --simulate=<n> also asks for n modules, whose
// count is taken out here as written (the last one given counts) and checked once parsed.
QStringList WithoutModuleCount(const QStringList& arguments, std::optional<QString>& count) {
    const QString written = QStringLiteral("--simulate=");
    QStringList plain;
    for (const QString& argument : arguments) {
        if (argument.startsWith(written)) {
            count = argument.mid(written.size());
            plain << QStringLiteral("--simulate");
        } else {
            plain << argument;
        }
    }
    return plain;
}

// "host", "host:port", "[v6]:port" or a bare IPv6 address; empty for no host or a bad port.
std::optional<std::pair<QString, std::optional<quint16>>> ParseBroker(const QString& text) {
    // `port` stays null while the text names none, and the isNull() test further down turns that
    // into a host with an empty port, leaving the default to whoever connects.
    // "[2001:db8::7]:1884" gives host 2001:db8::7 and port 1884; "[2001:db8::7]" gives the same
    // host and no port.
    QString host = text;
    QString port;
    if (text.startsWith(QLatin1Char('['))) {
        // The brackets mark where the address ends, since its own colons cannot be told from the
        // one before the port. They are cut off: the host is what stands between them.
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0) {
            return std::nullopt;
        }
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        // After the closing bracket comes nothing or a colon with the port; "[::1]1884" is
        // refused.
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':'))) {
                return std::nullopt;
            }
            port = rest.mid(1);
        }
    } else if (text.count(QLatin1Char(':')) == 1) {
        // Exactly one colon parts host and port. With two or more and no bracket the text is a
        // bare IPv6 address: it stays whole as the host and can carry no port.
        host = text.section(QLatin1Char(':'), 0, 0);
        port = text.section(QLatin1Char(':'), 1);
    }
    if (host.isEmpty()) {
        return std::nullopt;
    }
    if (port.isNull()) {
        return std::pair{host, std::optional<quint16>()};
    }
    bool ok = false;
    // Read wider than 16 bits so that 65536 is seen and refused rather than wrapped to 0. Port 0
    // is refused as well, because nothing can be reached there.
    const uint number = port.toUInt(&ok);
    if (!ok || number == 0 || number > 65535) {
        return std::nullopt;
    }
    return std::pair{host, std::optional<quint16>(static_cast<quint16>(number))};
}

// "LEVEL@TIME": -10@2s is -10 dBm two seconds after measuring starts.
std::optional<SimulatedChange> ParseSimulatedChange(const QString& text) {
    // The first @ parts level and time: "-10@2s" gives -10 dBm at 2000 ms. The time follows the
    // rules of ParseDurationMs, which takes nothing at or below zero, so a change at the very
    // start ("-10@0s") is refused.
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at < 0) {
        return std::nullopt;
    }
    bool ok = false;
    const double level = text.left(at).toDouble(&ok);
    const std::optional<qint64> ms = ParseDurationMs(text.mid(at + 1));
    if (!ok || !std::isfinite(level) || level < RfSource::MinimumLevelDbm ||
        level > RfSource::MaximumLevelDbm || !ms) {
        return std::nullopt;
    }
    return SimulatedChange{*ms, level};
}

struct Options {
    QCommandLineOption simulate{
        QStringLiteral("simulate"),
        QStringLiteral("Run on the built-in simulated meter (with the window, also show its "
                       "control panel). --simulate=<n> puts n meter modules (up to 8) on its "
                       "bus, each with its own input; the program measures on the first.")};
    QCommandLineOption backend{
        QStringLiteral("backend"),
        QStringLiteral("Reach the meter through <name>: d2xx (FTDI's library), libftdi or sim."),
        QStringLiteral("name")};
    QCommandLineOption verbose{
        QStringLiteral("verbose"),
        QStringLiteral("Print every layer's debug output, the meter trace among it.")};
    QCommandLineOption bench{QStringLiteral("bench"),
                             QStringLiteral("Open the bench window beside the main window.")};
    QCommandLineOption headless{
        QStringLiteral("headless"),
        QStringLiteral("No window: log readings (--log), serve SCPI (--serve), publish them "
                       "(--mqtt, --metrics), serve the simulated signal generator "
                       "(--sim-generator), or several of these; or capture a burst (--capture) "
                       "or calibrate the meter (--calibrate).")};
    QCommandLineOption log{QStringLiteral("log"),
                           QStringLiteral("Headless: write every reading to <file> as CSV; - "
                                          "writes to standard output."),
                           QStringLiteral("file")};
    QCommandLineOption overwrite{QStringLiteral("overwrite"),
                                 QStringLiteral("Headless: replace the --log file if it exists "
                                                "(without it an existing log is kept and the run "
                                                "refused); with --calibrate, the --out file once "
                                                "the calibration is complete.")};
    QCommandLineOption append{
        QStringLiteral("append"),
        QStringLiteral("Headless: add the readings after the rows of the --log file, which must "
                       "begin with the same header row and end with a whole row (a missing or "
                       "empty file gets the header); elapsed_s counts from this run's first "
                       "reading.")};
    QCommandLineOption duration{QStringLiteral("duration"),
                                QStringLiteral("Headless: stop logging after <time> (90s, 10m, "
                                               "2h, 1h30m)."),
                                QStringLiteral("time")};
    QCommandLineOption count{QStringLiteral("count"),
                             QStringLiteral("Headless: stop logging after <n> readings."),
                             QStringLiteral("n")};
    QCommandLineOption range{QStringLiteral("range"),
                             QStringLiteral("Headless: measure on frequency range <n> (1-4)."),
                             QStringLiteral("n")};
    QCommandLineOption table{
        QStringLiteral("table"),
        QStringLiteral("Headless: use the range's full calibration table (no frequency "
                       "calibration this run).")};
    QCommandLineOption quick{
        QStringLiteral("quick"),
        QStringLiteral("Headless: use the range's quick calibration (no frequency "
                       "calibration this run).")};
    QCommandLineOption offset{QStringLiteral("offset"),
                              QStringLiteral("Headless: use <dB> as the selected range's offset "
                                             "(an attenuator or coupler ahead of the sensor)."),
                              QStringLiteral("dB")};
    QCommandLineOption upperLimit{
        QStringLiteral("upper-limit"),
        QStringLiteral("Headless: for this run, log levels (offset and losses included) above "
                       "<dBm> as fail-high in the limit column."),
        QStringLiteral("dBm")};
    QCommandLineOption lowerLimit{
        QStringLiteral("lower-limit"),
        QStringLiteral("Headless: for this run, log levels (offset and losses included) below "
                       "<dBm> as fail-low in the limit column."),
        QStringLiteral("dBm")};
    QCommandLineOption speed{QStringLiteral("speed"),
                             QStringLiteral("Headless: measure at <speed>: normal (one conversion "
                                            "per two USB round trips) or fast (batches)."),
                             QStringLiteral("speed")};
    QCommandLineOption average{QStringLiteral("average"),
                               QStringLiteral("Headless: average <n> readings (1-1024, as "
                                              "power) for the average_dbm column and the "
                                              "progress line."),
                               QStringLiteral("n")};
    QCommandLineOption conversion{
        QStringLiteral("conversion-time"),
        QStringLiteral("Headless: give the converter <us> microseconds (1-500) before each "
                       "fast read-out."),
        QStringLiteral("us")};
    QCommandLineOption frequency{
        QStringLiteral("frequency"),
        QStringLiteral("Headless: measure at <frequency> (433M, 1.296GHz, 145000000; stored)."),
        QStringLiteral("frequency")};
    QCommandLineOption frequencyCalibration{
        QStringLiteral("frequency-calibration"),
        QStringLiteral("Headless: correct readings by the frequency calibration in <file> for "
                       "this run (--table or --quick: by the range's own calibration)."),
        QStringLiteral("file")};
    QCommandLineOption losses{
        QStringLiteral("losses"),
        QStringLiteral("Headless: add the losses of the stack in <file> (as Tools > Losses in "
                       "front of the sensor saves it) for this run."),
        QStringLiteral("file")};
    QCommandLineOption sourceReturnLoss{
        QStringLiteral("source-return-loss"),
        QStringLiteral("Headless: the source's return loss in <dB> (0.1-100), for the "
                       "uncertainty's mismatch term."),
        QStringLiteral("dB")};
    QCommandLineOption sensorReturnLoss{
        QStringLiteral("sensor-return-loss"),
        QStringLiteral("Headless: the sensor's return loss in <dB> (0.1-100), for the "
                       "uncertainty's mismatch term."),
        QStringLiteral("dB")};
    QCommandLineOption simLevel{
        QStringLiteral("sim-level"),
        QStringLiteral("Simulated meter: apply <dBm> (-90 to 20) to its input instead of -20 "
                       "dBm; <module>:<dBm> to one module's of --simulate=<n> (given once for "
                       "each)."),
        QStringLiteral("dBm")};
    QCommandLineOption simStep{
        QStringLiteral("sim-step"),
        QStringLiteral("Headless, simulated meter: step its input to <dBm> at <time> after "
                       "measuring starts (-10@2s)."),
        QStringLiteral("dBm@time")};
    QCommandLineOption simSpike{
        QStringLiteral("sim-spike"),
        QStringLiteral("Headless, simulated meter: one conversion alone sees <dBm>, at <time> "
                       "after measuring starts (0@3s)."),
        QStringLiteral("dBm@time")};
    QCommandLineOption simGenerator{
        QStringLiteral("sim-generator"),
        QStringLiteral("Simulated meter: also run a simulated SCPI signal generator on "
                       "127.0.0.1:<port> (--sim-generator alone: 5026) whose output is the "
                       "meter's input; it starts with its output off."),
        QStringLiteral("port")};
    QCommandLineOption simGeneratorError{
        QStringLiteral("sim-generator-error"),
        QStringLiteral("With --sim-generator: its output is the level set plus <dB> (-20 to "
                       "20; SIM:LEV:ERR)."),
        QStringLiteral("dB")};
    QCommandLineOption simGeneratorNoise{
        QStringLiteral("sim-generator-noise"),
        QStringLiteral("With --sim-generator: a random level error of <dB> standard deviation "
                       "(0 to 10), drawn anew at every level set (SIM:NOIS)."),
        QStringLiteral("dB")};
    QCommandLineOption mqtt{
        QStringLiteral("mqtt"),
        QStringLiteral("Publish a summary of the readings of every interval to the MQTT broker "
                       "at <host[:port]> (port 1883, 8883 with --mqtt-cafile)."),
        QStringLiteral("host[:port]")};
    QCommandLineOption mqttClientId{
        QStringLiteral("mqtt-client-id"),
        QStringLiteral("With --mqtt: connect as <id> (default wattline-<meter>-<process id>)."),
        QStringLiteral("id")};
    QCommandLineOption mqttUser{QStringLiteral("mqtt-user"),
                                QStringLiteral("With --mqtt: log in to the broker as <name>."),
                                QStringLiteral("name")};
    QCommandLineOption mqttPasswordFile{
        QStringLiteral("mqtt-password-file"),
        QStringLiteral("With --mqtt-user: the password is the first line of <file>, which only "
                       "its owner may read."),
        QStringLiteral("file")};
    QCommandLineOption mqttCaFile{
        QStringLiteral("mqtt-cafile"),
        QStringLiteral("With --mqtt: connect by TLS, checking the broker against the CA "
                       "certificates in <file>."),
        QStringLiteral("file")};
    QCommandLineOption mqttTopic{
        QStringLiteral("mqtt-topic"),
        QStringLiteral("With --mqtt: publish under <prefix> (default wattline/<meter>, the "
                       "simulated meter being sim)."),
        QStringLiteral("prefix")};
    QCommandLineOption mqttInterval{
        QStringLiteral("mqtt-interval"),
        QStringLiteral("With --mqtt: one message per <time> (0.1 s or more; default 1s)."),
        QStringLiteral("time")};
    QCommandLineOption metrics{
        QStringLiteral("metrics"),
        QStringLiteral("Serve Prometheus metrics on http://127.0.0.1:<port>/metrics (--metrics "
                       "alone: 9464; --listen serves them beyond this machine)."),
        QStringLiteral("port")};
    QCommandLineOption serve{
        QStringLiteral("serve"),
        QStringLiteral("Answer SCPI commands over TCP on <port> (--serve alone: 5025)."),
        QStringLiteral("port")};
    QCommandLineOption listen{
        QStringLiteral("listen"),
        QStringLiteral("Serve on <address> instead of 127.0.0.1 only, to the clients of the "
                       "networks given with --allow."),
        QStringLiteral("address")};
    QCommandLineOption saveSettings{
        QStringLiteral("save-settings"),
        QStringLiteral(
            "Headless: keep this run's --range, --table/--quick, --offset, --upper-limit, "
            "--lower-limit, --speed, "
            "--average, --conversion-time and --frequency in the settings (without "
            "it they last for this run only).")};
    QCommandLineOption allow{
        QStringLiteral("allow"),
        QStringLiteral("With --listen: let in the clients of <networks> (192.0.2.0/24, "
                       "2001:db8::/32 or one address; repeat it or separate them by commas). "
                       "This machine's own clients are always let in."),
        QStringLiteral("networks")};
    QCommandLineOption tokenFile{
        QStringLiteral("token-file"),
        QStringLiteral("Ask every SCPI client for the token on the first line of <file> (SYST:AUTH "
                       "\"token\") before running its commands. Without it the token is taken "
                       "from the environment variable WATTLINE_SCPI_TOKEN when that is set."),
        QStringLiteral("file")};
    QCommandLineOption idleTimeout{
        QStringLiteral("idle-timeout"),
        QStringLiteral("Disconnect an SCPI client that has sent no command for <time> (90s, 10m, "
                       "plain seconds; default 10m)."),
        QStringLiteral("time")};
};

// The simulated signal generator's options, into `run`; why they are refused, or empty.
QString TakeSimGenerator(const QCommandLineParser& parser, const Options& o, RunOptions& run) {
    if (!parser.isSet(o.simGenerator)) {
        for (const QCommandLineOption* generatorOnly :
             {&o.simGeneratorError, &o.simGeneratorNoise}) {
            if (parser.isSet(*generatorOnly)) {
                return QStringLiteral("--%1 needs --sim-generator")
                    .arg(generatorOnly->names().first());
            }
        }
        return {};
    }
    if (run.backend != Backend::Simulated) {
        return QStringLiteral("--sim-generator needs the simulated meter (--simulate or --backend "
                              "sim): its output is the simulated meter's input");
    }
    bool ok = false;
    const uint port = parser.value(o.simGenerator).toUInt(&ok);
    if (!ok || port > 65535) {
        return QStringLiteral("--sim-generator=\"%1\" is not a TCP port")
            .arg(parser.value(o.simGenerator));
    }
    run.simGeneratorPort = static_cast<quint16>(port);
    // The generator sets the meter's input: nothing else may.
    for (const QCommandLineOption* input : {&o.simLevel, &o.simStep}) {
        if (parser.isSet(*input)) {
            return QStringLiteral("--%1 and --sim-generator both set the simulated input: give "
                                  "one of them")
                .arg(input->names().first());
        }
    }
    const auto decibels = [&](const QCommandLineOption& option, double lowest, double highest,
                              double& kept) {
        if (!parser.isSet(option)) {
            return true;
        }
        bool number = false;
        const double value = parser.value(option).toDouble(&number);
        if (!number || !std::isfinite(value) || value < lowest || value > highest) {
            return false;
        }
        kept = value;
        return true;
    };
    if (!decibels(o.simGeneratorError, -SimulatedGenerator::MaxLevelErrorDb,
                  SimulatedGenerator::MaxLevelErrorDb, run.simGeneratorErrorDb)) {
        return QStringLiteral("--sim-generator-error \"%1\" is not a level error from -20 to 20 dB")
            .arg(parser.value(o.simGeneratorError));
    }
    if (!decibels(o.simGeneratorNoise, 0.0, SimulatedGenerator::MaxNoiseDb,
                  run.simGeneratorNoiseDb)) {
        return QStringLiteral("--sim-generator-noise \"%1\" is not a standard deviation from 0 "
                              "to 10 dB")
            .arg(parser.value(o.simGeneratorNoise));
    }
    return {};
}

// The reason travels in the same field as the help text, and the outcome tells which it is. The
// options go back untouched, so nothing stored before the failed check reaches the caller.
CommandLine Refuse(const QString& why) {
    return {CommandLine::Outcome::Error, {}, why};
}

// The option's value as a whole number within the bounds; empty for anything else.
std::optional<int> WholeNumberOption(const QCommandLineParser& parser,
                                     const QCommandLineOption& option, int lowest, int highest) {
    // toInt() fails for an empty text, for trailing characters and for numbers too large for an
    // int, so "2.5", "3x" and "99999999999" are refused before the bounds are compared. Both
    // bounds are allowed values: with 1 and 4, "4" passes and "5" does not.
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}

// Whether one argument asks for the headless run, the help or the version, read as the parser
// reads it: "--h" is "-h", and short options may be run together, "-hv" asking for the help as
// "-h" does (any other letter is an unknown option).
bool AsksForNoDisplay(const char* argument) {
    // A lone "-" is no option; as the value of --log it means standard output. The first test also
    // covers an empty argument, so the second character is read only when there is one to read.
    if (argument[0] != '-' || argument[1] == '\0') {
        return false;
    }
    // After two dashes the rest must equal one of the names in full: "--headless" asks for no
    // display, "--head" does not.
    if (argument[1] == '-') {
        for (const char* name : {"headless", "help", "help-all", "version", "h", "?", "v"}) {
            if (std::strcmp(argument + 2, name) == 0) {
                return true;
            }
        }
        return false;
    }
    // A single foreign character settles it: "-hv" is true, "-hx" is false, and so is a negative
    // level such as "-10" given as another option's value.
    for (const char* c = argument + 1; *c != '\0'; ++c) {
        if (*c != 'h' && *c != '?' && *c != 'v') {
            return false;
        }
    }
    return true;
}

// Why the run may not write the log at `path` as asked; empty when it may. A log of an earlier
// run is kept unless the user says to replace it or to add to it, and is added to only when it
// is a log of this kind; a pipe or a device is written as it is.
QString ExistingLogRefusal(const QString& path, bool overwrite, bool append) {
    // Comes before any look at the disk, since "-" here stands for standard output and not for a
    // file of that name.
    if (append && path == QStringLiteral("-")) {
        return QStringLiteral("--append needs a log file; standard output is not one");
    }
    const QFileInfo existing(path);
    // Nothing can be lost in these cases: there is no regular file at the path, the file is empty,
    // or the user agreed to its replacement. From here on the file has content and --overwrite was
    // not given.
    if (!existing.isFile() || existing.size() == 0 || overwrite) {
        return {};
    }
    const QString name = existing.absoluteFilePath();
    if (!append) {
        return QStringLiteral("the log file %1 exists and is kept: add --overwrite to replace "
                              "it, --append to add to it, or choose another name")
            .arg(name);
    }
    // Opened for reading only, so looking at the log cannot change it, and closed again when this
    // function returns. If the open fails, the file's own error text becomes the obstacle.
    QFile file(path);
    const QString obstacle = file.open(QIODevice::ReadOnly)
                                 ? AppendObstacle(file)
                                 : QStringLiteral("it cannot be read (%1)").arg(file.errorString());
    if (obstacle.isEmpty()) {
        return {};
    }
    return QStringLiteral("the log file %1 cannot be appended to: %2. It is kept as it is: "
                          "choose another name, or --overwrite instead of --append to replace it")
        .arg(name, obstacle);
}

} // namespace

// Works on the plain argv because QCoreApplication::arguments() needs an application, and the
// answer is wanted before there is one. One matching argument is enough; argv[0] is the program
// and is skipped. For a run this must equal the parse's `headless`, and for help and version it
// must be true, so a new spelling of those options has to be added in AsksForNoDisplay too.
bool NeedsNoDisplay(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (AsksForNoDisplay(argv[i])) {
            return true;
        }
    }
    return false;
}

// Takes two forms. A plain number is seconds and may have a fraction: "0.5" gives 500 ms.
// Otherwise whole hours, minutes and seconds follow one another with their letters: "1h30m" gives
// 3,600,000 + 1,800,000 = 5,400,000 ms. Whatever is returned lies between 1 and MaxDurationMs.
std::optional<qint64> ParseDurationMs(const QString& text) {
    bool plain = false;
    const double seconds = text.toDouble(&plain);
    if (plain) {
        // The upper limit is tested on the double, before the conversion, because rounding a
        // number too large for the integer has no defined result. The finite test catches "nan",
        // which would pass both comparisons.
        if (!std::isfinite(seconds) || seconds <= 0.0 || seconds * 1000.0 > MaxDurationMs) {
            return std::nullopt;
        }
        // Under half a millisecond rounds to no time at all.
        const qint64 ms = std::llround(seconds * 1000.0);
        return ms > 0 ? std::optional<qint64>(ms) : std::nullopt;
    }
    // `whole` fixes the order and lets each unit appear once, so "30m1h" and "5m5m" are refused;
    // `part` then picks out the pieces without checking again. All three groups are optional,
    // which means an empty text matches as well and needs its own test below.
    static const QRegularExpression whole(QStringLiteral("^(?:\\d+h)?(?:\\d+m)?(?:\\d+s)?$"));
    static const QRegularExpression part(QStringLiteral("(\\d+)([hms])"));
    if (text.isEmpty() || !whole.match(text).hasMatch()) {
        return std::nullopt;
    }
    qint64 total = 0;
    for (auto it = part.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Nine digits of hours already pass any limit, and keep the sum from overflowing.
        if (match.capturedLength(1) > 9) {
            return std::nullopt;
        }
        // The largest piece that gets here is 999999999h, about 3.6e15 ms. Three such pieces stay
        // far below the 9.2e18 a qint64 can hold, so the limit can wait until the sum is complete.
        const qint64 value = match.captured(1).toLongLong();
        const QChar unit = match.captured(2).front();
        total += value * (unit == QLatin1Char('h')   ? 3'600'000
                          : unit == QLatin1Char('m') ? 60'000
                                                     : 1'000);
    }
    // "0s" and "0h0m" match the pattern but add up to no time, and are refused here.
    if (total <= 0 || total > MaxDurationMs) {
        return std::nullopt;
    }
    return total;
}

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Wattline: the RF power meter on a DLP2232M module.\n"
        "Without options the meter is reached through FTDI's D2XX library when it is installed, "
        "otherwise through libftdi1.\n"
        "Headless exit codes: 0 done, 2 bad command line, 3 no meter or no connection (or an "
        "instrument not reached), 4 the meter (or an instrument) failed during the run, 5 the "
        "log, capture or calibration file failed."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const Options o;
    parser.addOptions({o.simulate,
                       o.backend,
                       o.verbose,
                       o.bench,
                       o.headless,
                       o.log,
                       o.overwrite,
                       o.append,
                       o.duration,
                       o.count,
                       o.range,
                       o.table,
                       o.quick,
                       o.offset,
                       o.upperLimit,
                       o.lowerLimit,
                       o.speed,
                       o.average,
                       o.conversion,
                       o.frequency,
                       o.frequencyCalibration,
                       o.losses,
                       o.sourceReturnLoss,
                       o.sensorReturnLoss,
                       o.simLevel,
                       o.simStep,
                       o.simSpike,
                       o.simGenerator,
                       o.simGeneratorError,
                       o.simGeneratorNoise,
                       o.mqtt,
                       o.mqttClientId,
                       o.mqttUser,
                       o.mqttPasswordFile,
                       o.mqttCaFile,
                       o.mqttTopic,
                       o.mqttInterval,
                       o.metrics,
                       o.serve,
                       o.listen,
                       o.allow,
                       o.tokenFile,
                       o.idleTimeout,
                       o.saveSettings});
    const CalibrationOptions calibration;
    parser.addOptions(calibration.All());
    const EnvelopeOptions envelope;
    parser.addOptions(envelope.All());
    const MeterOptions meters;
    parser.addOptions(meters.All());
    std::optional<QString> moduleCount;
    if (!parser.parse(WithPortDefaults(WithoutModuleCount(arguments, moduleCount)))) {
        return Refuse(parser.errorText());
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        return {CommandLine::Outcome::Help, {}, parser.helpText()};
    }
    if (parser.isSet(version)) {
        return {CommandLine::Outcome::Version, {}, {}};
    }
    if (!parser.positionalArguments().isEmpty()) {
        return Refuse(
            QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
    }

    CommandLine result;
    RunOptions& run = result.options;
    run.verbose = parser.isSet(o.verbose);
    run.bench = parser.isSet(o.bench);
    run.headless = parser.isSet(o.headless);
    run.saveSettings = parser.isSet(o.saveSettings);
    if (parser.isSet(o.backend)) {
        const std::optional<Backend> backend = ParseBackend(parser.value(o.backend));
        if (!backend) {
            return Refuse(QStringLiteral("unknown backend \"%1\"; use d2xx, libftdi or sim.")
                              .arg(parser.value(o.backend)));
        }
        run.backend = *backend;
    } else if (parser.isSet(o.simulate)) {
        run.backend = Backend::Simulated;
    }
    if (moduleCount) {
        bool ok = false;
        const int modules = moduleCount->toInt(&ok);
        if (!ok || modules < 1 || modules > MaxSimulatedModules) {
            return Refuse(
                QStringLiteral("--simulate=%1: the number of simulated modules is 1 to %2")
                    .arg(*moduleCount)
                    .arg(MaxSimulatedModules));
        }
        if (run.backend != Backend::Simulated) {
            return Refuse(
                QStringLiteral("--simulate=%1 needs the simulated meter, not --backend %2")
                    .arg(*moduleCount, BackendName(run.backend)));
        }
        run.simulatedModules = modules;
    }

    for (const QCommandLineOption* headlessOnly : {&o.log,
                                                   &o.overwrite,
                                                   &o.append,
                                                   &o.duration,
                                                   &o.count,
                                                   &o.range,
                                                   &o.table,
                                                   &o.quick,
                                                   &o.offset,
                                                   &o.upperLimit,
                                                   &o.lowerLimit,
                                                   &o.speed,
                                                   &o.average,
                                                   &o.conversion,
                                                   &o.frequency,
                                                   &o.frequencyCalibration,
                                                   &o.losses,
                                                   &o.sourceReturnLoss,
                                                   &o.sensorReturnLoss,
                                                   &o.simStep,
                                                   &o.simSpike,
                                                   &o.saveSettings}) {
        if (parser.isSet(*headlessOnly) && !run.headless) {
            return Refuse(
                QStringLiteral("--%1 needs --headless").arg(headlessOnly->names().first()));
        }
    }
    if (run.headless && run.bench) {
        return Refuse(QStringLiteral("--bench needs the window; leave out --headless"));
    }
    if (parser.isSet(o.overwrite) && parser.isSet(o.append)) {
        return Refuse(QStringLiteral("give --overwrite or --append, not both"));
    }
    if (parser.isSet(o.log)) {
        run.logPath = parser.value(o.log);
        run.appendLog = parser.isSet(o.append);
        if (run.logPath.isEmpty()) {
            return Refuse(QStringLiteral("--log needs a file name, or - for standard output"));
        }
        if (const QString refusal =
                ExistingLogRefusal(run.logPath, parser.isSet(o.overwrite), run.appendLog);
            !refusal.isEmpty()) {
            return Refuse(refusal);
        }
    }
    for (const QCommandLineOption* logOnly : {&o.overwrite, &o.append}) {
        const bool replacesOutput =
            logOnly == &o.overwrite &&
            (parser.isSet(calibration.calibrate) || envelope.CaptureAsked(parser));
        if (parser.isSet(*logOnly) && !parser.isSet(o.log) && !replacesOutput) {
            return Refuse(QStringLiteral("--%1 needs --log").arg(logOnly->names().first()));
        }
    }
    if (parser.isSet(o.duration) && parser.isSet(o.count)) {
        return Refuse(QStringLiteral("give --duration or --count, not both"));
    }
    if ((parser.isSet(o.duration) || parser.isSet(o.count)) && run.logPath.isEmpty()) {
        return Refuse(QStringLiteral("--duration and --count need --log"));
    }
    if (parser.isSet(o.duration)) {
        run.durationMs = ParseDurationMs(parser.value(o.duration));
        if (!run.durationMs) {
            return Refuse(QStringLiteral("--duration \"%1\" is not a time such as 90s, 10m or 2h")
                              .arg(parser.value(o.duration)));
        }
    }
    if (parser.isSet(o.count)) {
        bool ok = false;
        const qint64 count = parser.value(o.count).toLongLong(&ok);
        if (!ok || count <= 0) {
            return Refuse(QStringLiteral("--count \"%1\" is not a number of readings above 0")
                              .arg(parser.value(o.count)));
        }
        run.count = count;
    }
    if (parser.isSet(o.range)) {
        run.range = WholeNumberOption(parser, o.range, 1, SharedState::RangeCount);
        if (!run.range) {
            return Refuse(
                QStringLiteral("--range \"%1\" is not a range 1 to 4").arg(parser.value(o.range)));
        }
    }
    if (parser.isSet(o.table) && parser.isSet(o.quick)) {
        return Refuse(QStringLiteral("give --table or --quick, not both"));
    }
    if (parser.isSet(o.table)) {
        run.calibration = CalibrationMode::Table;
    } else if (parser.isSet(o.quick)) {
        run.calibration = CalibrationMode::Quick;
    }
    if (parser.isSet(o.offset)) {
        bool ok = false;
        const double offset = parser.value(o.offset).toDouble(&ok);
        if (!ok || !std::isfinite(offset) || std::fabs(offset) > LevelPresentation::MaxOffsetDb) {
            return Refuse(QStringLiteral("--offset \"%1\" is not a level from -200 to 200 dB")
                              .arg(parser.value(o.offset)));
        }
        run.offsetDb = offset;
    }
    for (const auto& [option, limit] : {std::pair{&o.upperLimit, &run.upperLimitDbm},
                                        std::pair{&o.lowerLimit, &run.lowerLimitDbm}}) {
        if (parser.isSet(*option)) {
            *limit = LevelLimits::LevelFromText(parser.value(*option));
            if (!*limit) {
                return Refuse(QStringLiteral("--%1 \"%2\" is not a level from -300 to 300 dBm")
                                  .arg(option->names().first(), parser.value(*option)));
            }
        }
    }
    if (parser.isSet(o.speed)) {
        const QString speed = parser.value(o.speed).toLower();
        if (speed != QStringLiteral("fast") && speed != QStringLiteral("normal")) {
            return Refuse(
                QStringLiteral("--speed \"%1\" is not fast or normal").arg(parser.value(o.speed)));
        }
        run.speed = speed == QStringLiteral("fast") ? MeasuringSpeed::Fast : MeasuringSpeed::Normal;
    }
    if (parser.isSet(o.average)) {
        run.averageCount =
            WholeNumberOption(parser, o.average, 1, MeasuringOptions::MaxAverageCount);
        if (!run.averageCount) {
            return Refuse(QStringLiteral("--average \"%1\" is not a count from 1 to 1024")
                              .arg(parser.value(o.average)));
        }
    }
    if (parser.isSet(o.conversion)) {
        run.conversionTime = MeasuringOptions::ConversionTimeFromText(parser.value(o.conversion));
        if (!run.conversionTime) {
            return Refuse(QStringLiteral("--conversion-time \"%1\" is not a time from 1 to 500 us")
                              .arg(parser.value(o.conversion)));
        }
    }

    if (parser.isSet(o.frequency)) {
        run.frequencyHz = ParseFrequency(parser.value(o.frequency));
        if (!run.frequencyHz) {
            return Refuse(QStringLiteral("--frequency \"%1\" is not a frequency from %2 to %3 "
                                         "(such as 433M, 1.296GHz or 145000000)")
                              .arg(parser.value(o.frequency), FormatFrequency(Frequency::MinHz),
                                   FormatFrequency(Frequency::MaxHz)));
        }
    }
    if (parser.isSet(o.frequencyCalibration)) {
        if (run.calibration) {
            return Refuse(
                QStringLiteral("give --frequency-calibration, --table or --quick, not two "
                               "of them"));
        }
        run.frequencyCalibration = parser.value(o.frequencyCalibration);
        if (run.frequencyCalibration.isEmpty()) {
            return Refuse(QStringLiteral("--frequency-calibration needs a file name"));
        }
    }
    if (parser.isSet(o.losses)) {
        run.lossesFile = parser.value(o.losses);
        if (run.lossesFile.isEmpty()) {
            return Refuse(QStringLiteral("--losses needs a file name"));
        }
    }
    for (const auto& [option, kept] : {std::pair{&o.sourceReturnLoss, &run.sourceReturnLossDb},
                                       std::pair{&o.sensorReturnLoss, &run.sensorReturnLossDb}}) {
        if (!parser.isSet(*option)) {
            continue;
        }
        const std::optional<std::optional<double>> value =
            MeasuringOptions::ReturnLossFromText(parser.value(*option));
        if (!value || !*value) {
            return Refuse(QStringLiteral("--%1 \"%2\" is not a return loss from 0.1 to 100 dB")
                              .arg(option->names().first(), parser.value(*option)));
        }
        *kept = **value;
    }
    if (parser.isSet(o.simLevel)) {
        if (run.backend != Backend::Simulated) {
            return Refuse(QStringLiteral("--sim-level needs --simulate"));
        }
        if (const QString refusal = TakeSimulatedLevels(parser.values(o.simLevel), run);
            !refusal.isEmpty()) {
            return Refuse(refusal);
        }
    }
    for (const auto& [option, kept] :
         {std::pair{&o.simStep, &run.simStep}, std::pair{&o.simSpike, &run.simSpike}}) {
        if (!parser.isSet(*option)) {
            continue;
        }
        if (run.backend != Backend::Simulated) {
            return Refuse(QStringLiteral("--%1 needs --simulate").arg(option->names().first()));
        }
        *kept = ParseSimulatedChange(parser.value(*option));
        if (!*kept) {
            return Refuse(QStringLiteral("--%1 \"%2\" is not a level from -90 to 20 dBm and a "
                                         "time, such as -10@2s")
                              .arg(option->names().first(), parser.value(*option)));
        }
    }
    if (const QString refusal = TakeSimGenerator(parser, o, run); !refusal.isEmpty()) {
        return Refuse(refusal);
    }

    if (parser.isSet(o.serve)) {
        bool ok = false;
        const uint port = parser.value(o.serve).toUInt(&ok);
        if (!ok || port > 65535) {
            return Refuse(
                QStringLiteral("--serve=\"%1\" is not a TCP port").arg(parser.value(o.serve)));
        }
        run.servePort = static_cast<quint16>(port);
    }
    if (parser.isSet(o.metrics)) {
        bool ok = false;
        const uint port = parser.value(o.metrics).toUInt(&ok);
        if (!ok || port > 65535) {
            return Refuse(
                QStringLiteral("--metrics=\"%1\" is not a TCP port").arg(parser.value(o.metrics)));
        }
        run.metricsPort = static_cast<quint16>(port);
    }
    if (parser.isSet(o.listen) && !run.servePort && !run.metricsPort) {
        return Refuse(QStringLiteral("--listen needs --serve or --metrics"));
    }
    for (const QCommandLineOption* serverOnly : {&o.tokenFile, &o.idleTimeout}) {
        if (parser.isSet(*serverOnly) && !run.servePort) {
            return Refuse(QStringLiteral("--%1 needs --serve").arg(serverOnly->names().first()));
        }
    }
    for (const QCommandLineOption* mqttOnly : {&o.mqttClientId, &o.mqttUser, &o.mqttPasswordFile,
                                               &o.mqttCaFile, &o.mqttTopic, &o.mqttInterval}) {
        if (parser.isSet(*mqttOnly) && !parser.isSet(o.mqtt)) {
            return Refuse(QStringLiteral("--%1 needs --mqtt").arg(mqttOnly->names().first()));
        }
    }
    if (parser.isSet(o.mqtt)) {
        const auto broker = ParseBroker(parser.value(o.mqtt));
        if (!broker) {
            return Refuse(QStringLiteral("--mqtt \"%1\" is not a host with an optional port "
                                         "(broker.lab, 192.0.2.7:1884, [2001:db8::7]:1884)")
                              .arg(parser.value(o.mqtt)));
        }
        MqttSettings& mqtt = run.mqtt.emplace();
        mqtt.host = broker->first;
        mqtt.port = broker->second;
        mqtt.clientId = parser.value(o.mqttClientId);
        mqtt.user = parser.value(o.mqttUser);
        mqtt.caFile = parser.value(o.mqttCaFile);
        mqtt.topicPrefix = parser.value(o.mqttTopic);
        if (mqtt.topicPrefix.endsWith(QLatin1Char('/'))) {
            mqtt.topicPrefix.chop(1);
        }
        if (parser.isSet(o.mqttTopic) &&
            (mqtt.topicPrefix.isEmpty() || mqtt.topicPrefix.contains(QLatin1Char('#')) ||
             mqtt.topicPrefix.contains(QLatin1Char('+')))) {
            return Refuse(QStringLiteral("--mqtt-topic \"%1\" is not a topic prefix (no # or +)")
                              .arg(parser.value(o.mqttTopic)));
        }
        if (parser.isSet(o.mqttCaFile) && !QFileInfo(mqtt.caFile).isReadable()) {
            return Refuse(QStringLiteral("--mqtt-cafile: cannot read %1").arg(mqtt.caFile));
        }
        if (parser.isSet(o.mqttPasswordFile)) {
            if (mqtt.user.isEmpty()) {
                return Refuse(QStringLiteral("--mqtt-password-file needs --mqtt-user"));
            }
            const PasswordLookup found = ReadPasswordFile(parser.value(o.mqttPasswordFile));
            if (!found.error.isEmpty()) {
                return Refuse(found.error);
            }
            mqtt.password = found.password;
        }
        if (parser.isSet(o.mqttInterval)) {
            const std::optional<qint64> ms = ParseDurationMs(parser.value(o.mqttInterval));
            if (!ms || *ms < 100) {
                return Refuse(QStringLiteral("--mqtt-interval \"%1\" is not a time of 0.1 s or "
                                             "more, such as 1s or 0.5")
                                  .arg(parser.value(o.mqttInterval)));
            }
            mqtt.intervalMs = *ms;
        }
    }
    if (parser.isSet(o.allow) && !parser.isSet(o.listen)) {
        return Refuse(QStringLiteral("--allow needs --listen: without it the SCPI server takes "
                                     "this machine's clients only"));
    }
    if (parser.isSet(o.listen)) {
        const std::optional<QHostAddress> address =
            AllowedNetworks::ParseAddress(parser.value(o.listen));
        if (!address) {
            return Refuse(
                QStringLiteral("--listen \"%1\" is not an IP address").arg(parser.value(o.listen)));
        }
        run.listenAddress = *address;
    }
    for (const QString& networks : parser.values(o.allow)) {
        QString error;
        if (!run.access.allowed.Add(networks, error)) {
            return Refuse(QStringLiteral("--allow: ") + error);
        }
    }
    // Listening beyond this machine says who may come in; nobody is let in by default.
    if (!run.listenAddress.isLoopback() && run.access.allowed.IsEmpty()) {
        return Refuse(QStringLiteral("--listen %1 needs --allow with the networks whose clients "
                                     "may connect (--allow 0.0.0.0/0,::/0 lets in every client)")
                          .arg(run.listenAddress.toString()));
    }
    if (parser.isSet(o.idleTimeout)) {
        const std::optional<qint64> ms = ParseDurationMs(parser.value(o.idleTimeout));
        if (!ms) {
            return Refuse(
                QStringLiteral("--idle-timeout \"%1\" is not a time such as 90s, 10m or 2h")
                    .arg(parser.value(o.idleTimeout)));
        }
        run.access.idleTimeout = std::chrono::milliseconds(*ms);
    }
    if (run.servePort) {
        const ScpiTokenLookup found = FindScpiToken(
            parser.isSet(o.tokenFile) ? std::optional(parser.value(o.tokenFile)) : std::nullopt);
        if (!found.error.isEmpty()) {
            return Refuse(found.error);
        }
        if (found.token) {
            run.access.token.emplace(*found.token);
        }
    }
    if (const QString refusal = calibration.Take(parser, parser.isSet(o.overwrite), run);
        !refusal.isEmpty()) {
        return Refuse(refusal);
    }
    if (const QString refusal = envelope.Take(parser, parser.isSet(o.overwrite), run);
        !refusal.isEmpty()) {
        return Refuse(refusal);
    }
    if (const QString refusal = meters.Take(parser, run); !refusal.isEmpty()) {
        return Refuse(refusal);
    }
    if (run.headless && !run.MeasuresHeadless() && !run.servePort && !run.simGeneratorPort &&
        !run.calibrate) {
        return Refuse(QStringLiteral("--headless needs --log FILE, --capture, --serve, --mqtt, "
                                     "--metrics, --sim-generator or --calibrate"));
    }
    return result;
}

// Needs an existing QCoreApplication, from which it takes the arguments and the names it prints.
// `exitCode` is written when the result is empty and left alone when options are returned, so the
// caller should read it in the first case only.
std::optional<RunOptions> TakeCommandLine(int& exitCode) {
    const CommandLine line = ParseCommandLine(QCoreApplication::arguments());
    switch (line.outcome) {
    case CommandLine::Outcome::Run:
        return line.options;
    case CommandLine::Outcome::Help:
        // fputs() and not printf(): the text is printed as it stands, and a percent sign in it is
        // not taken for a format. Help and version go to standard output and end with 0, as the
        // user asked for them.
        std::fputs(qPrintable(line.text), stdout);
        exitCode = 0;
        return std::nullopt;
    case CommandLine::Outcome::Version:
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        exitCode = 0;
        return std::nullopt;
    // Leads to the common ending below. The switch names each outcome and has no default, so a
    // compiler can warn when a new one is not handled.
    case CommandLine::Outcome::Error:
        break;
    }
    // Errors go to standard error, which keeps them out of a log written to standard output. The
    // reason often quotes the user's own argument, so it is passed as a value and not as the
    // format.
    std::fprintf(stderr, "wattline: %s (see wattline --help)\n", qPrintable(line.text));
    exitCode = ExitCode::BadCommandLine;
    return std::nullopt;
}
