// The measuring loop's reading rate with MQTT publishing attached (one summary every 100 ms)
// while the broker is stopped and started again, against the rate with publishing detached, in
// one run of alternating turns. Needs Debian's mosquitto; skipped without it.
#include "BenchApp.h"
#include "app/Publishing.h"

#include <benchmark/benchmark.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace bench;

// Port 0 lets the system choose an unused port. The probe closes on return, which releases the
// port for the broker to bind.
quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// mosquitto on a loopback port, stopped and started on demand.
class Broker {
public:
    Broker(const QString& program, quint16 port, const QString& folder)
        : program_(program), config_(folder + QStringLiteral("/mosquitto.conf")) {
        // Puts the error stream into what Output() reads, so a failed start can be explained.
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // The file closes when the constructor ends, so the configuration is complete on disk
        // before Start() can hand it to the broker.
        QFile file(config_);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\n"
                                      "persistence false\n")
                           .arg(port)
                           .toUtf8());
        }
        port_ = port;
    }
    ~Broker() { Stop(); }
    // Returns true only once the broker accepts a connection, since a started process may not be
    // listening yet. With connections refused at once, 200 tries 50 ms apart give it about 10
    // seconds.
    bool Start() {
        process_.start(program_, {QStringLiteral("-c"), config_});
        if (!process_.waitForStarted(5000)) {
            return false;
        }
        for (int i = 0; i < 200 && process_.state() == QProcess::Running; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port_);
            if (probe.waitForConnected(50)) {
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }
    // Reading takes the text out of the buffer, so a second call returns only what has arrived
    // since.
    QString Output() { return QString::fromLocal8Bit(process_.readAll()); }
    void Stop() {
        if (process_.state() != QProcess::NotRunning) {
            // Asks the process to end and waits up to 5 seconds, so that Start() can use the same
            // QProcess again.
            process_.terminate();
            process_.waitForFinished(5000);
        }
    }

private:
    QString program_;
    QString config_;
    quint16 port_ = 0;
    QProcess process_;
};

// Each turn times the same program twice, first without publishing and then with it, so that slow
// changes in the machine's load touch both halves of a ratio.
void ReadingRateWhilePublishing(benchmark::State& state) {
    constexpr int Turns = 16;
    constexpr int TurnMs = 500;
    // The broker goes away for these turns of publishing.
    constexpr int BrokerStopsAt = 4;
    constexpr int BrokerStartsAt = 10;
    const QString mosquitto = QStandardPaths::findExecutable(
        QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    if (mosquitto.isEmpty()) {
        state.SkipWithError("mosquitto is not installed (scripts/install-deps installs it)");
        return;
    }
    App app;
    AtFullSpeed(app);
    const quint16 port = FreePort();
    // Declared after the App, so it is destroyed first: the broker stops before the folder with
    // its configuration is removed.
    Broker broker(mosquitto, port, app.work.path());
    if (!broker.Start()) {
        state.SkipWithError(
            qPrintable(QStringLiteral("mosquitto did not start: ") + broker.Output()));
        return;
    }
    RunOptions options;
    // Publishing to MQTT is optional in the options; emplace creates the settings with their
    // defaults, and the next lines set three of them.
    MqttSettings& mqtt = options.mqtt.emplace();
    mqtt.host = QStringLiteral("127.0.0.1");
    mqtt.port = port;
    mqtt.intervalMs = 100;
    int notices = 0;
    for (auto _ : state) {
        RunFigures detached;
        RunFigures attached;
        std::vector<double> ratios;
        for (int turn = 0; turn < Turns; ++turn) {
            const RunFigures a = RunBehindStart(app, TurnMs);
            // Stopping and starting happen between the two timed runs, so the waiting counts in
            // neither. Turns 4 to 9 publish without a broker, 6 of the 16.
            if (turn == BrokerStopsAt) {
                broker.Stop();
            }
            if (turn == BrokerStartsAt) {
                broker.Start();
            }
            RunFigures b;
            {
                // Lives only for this block, so the next turn's first run has no publishing
                // attached. Creating, starting and destroying it stay outside the timed run.
                Publishing publishing(
                    {app.form.Measuring().Feed(), app.form.Presentation(), app.state},
                    QStringLiteral("sim"), [&notices](const QString&) { ++notices; });
                QString error;
                // Must succeed with the broker away too, as turns 4 to 9 start that way; a failure
                // ends the benchmark with the error.
                if (!publishing.Start(options, error)) {
                    state.SkipWithError(qPrintable(error));
                    return;
                }
                b = RunBehindStart(app, TurnMs);
            }
            // Compares neighbouring runs only: 950 readings/s after 1000 gives 0.95.
            ratios.push_back((b.readings / b.seconds) / (a.readings / a.seconds));
            detached.seconds += a.seconds;
            detached.readings += a.readings;
            attached.seconds += b.seconds;
            attached.readings += b.readings;
        }
        std::sort(ratios.begin(), ratios.end());
        // With an even number of turns the median is the mean of the middle two, here entries 7
        // and 8 of the sorted 16. The sorted ends also supply the lowest and highest printed
        // below.
        const double median = (ratios[Turns / 2 - 1] + ratios[Turns / 2]) / 2.0;
        // Total readings over total seconds, so turns with the broker away weigh on this rate even
        // where the median hides them.
        const double rateDetached = detached.readings / detached.seconds;
        const double rateAttached = attached.readings / attached.seconds;
        state.counters["readings_per_second_detached"] = rateDetached;
        state.counters["readings_per_second_publishing"] = rateAttached;
        state.counters["ratio_median"] = median;
        std::printf("Reading rate while publishing every 100 ms, the broker away for %d of %d "
                    "turns: %.1f/s against %.1f/s without; median of %d turns %.1f %% (lowest "
                    "%.1f %%, highest %.1f %%; at least 95 %% wanted); %d notices\n",
                    BrokerStartsAt - BrokerStopsAt, Turns, rateAttached, rateDetached, Turns,
                    100.0 * median, 100.0 * ratios.front(), 100.0 * ratios.back(), notices);
    }
}
// One iteration already holds 32 runs of half a second, about 16 seconds.
BENCHMARK(ReadingRateWhilePublishing)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// Has its own main because the App's widgets need a QApplication before any benchmark runs.
int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv);
}
