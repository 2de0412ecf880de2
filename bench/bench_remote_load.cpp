// The measuring loop's reading rate while a SCPI client hammers the server with setting changes
// and saves (as fast as the server takes them), against the rate with the client quiet, in one
// run of alternating turns; and how often the settings file is written meanwhile.
#include "BenchApp.h"
#include "remote/RemoteInstrument.h"
#include "remote/RemoteMeasuring.h"
#include "remote/ScpiServer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using namespace bench;

// One client on its own thread: while `hammering`, line after line of 32 commands, as a script in
// a tight loop sends them; otherwise connected and quiet.
class HammeringClient {
public:
    // The thread is started last because Run() reads socket_, connected_ and line_ without a lock,
    // so all three must be settled first. A failed connect still starts it: Run() then ends at its
    // first test, and the destructor has a thread to join either way.
    explicit HammeringClient(quint16 port) {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ =
            ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        QByteArray line;
        // Counts of 2 and 3 alternate so that within a line each setting differs from the one
        // before it and is a real change. These 31 commands and the save that follows make the 32
        // by which the benchmark multiplies the lines sent.
        for (int i = 0; i < 31; ++i) {
            line += i % 2 == 0 ? "SENS:AVER:COUN 2;" : "SENS:AVER:COUN 3;";
        }
        line_ = line + "SYST:SAVE\r\n";
        thread_ = std::thread([this] { Run(); });
    }
    ~HammeringClient() {
        // The flag ends a thread that is quiet and sleeping; the shutdown below ends one that is
        // inside a send.
        stop_ = true;
        // A send blocked on a full socket returns once the socket is shut.
        ::shutdown(socket_, SHUT_RDWR);
        // Joined before the close, so that the descriptor cannot be given to another socket while
        // the thread may still send on it.
        thread_.join();
        ::close(socket_);
    }
    bool Connected() const { return connected_; }
    void SetHammering(bool on) { hammering_ = on; }
    long Lines() const { return lines_; }

private:
    void Run() {
        while (!stop_ && connected_) {
            if (!hammering_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            // MSG_NOSIGNAL makes a send on a closed connection return an error instead of raising
            // SIGPIPE, which would end the whole benchmark. An error or a short send ends the
            // thread for good.
            if (::send(socket_, line_.constData(), static_cast<size_t>(line_.size()),
                       MSG_NOSIGNAL) != line_.size()) {
                return;
            }
            // Counts lines the socket has accepted, which may run ahead of those the server has
            // carried out.
            ++lines_;
        }
    }

    int socket_ = -1;
    // Written before the thread starts and only read afterwards, as line_ is, so neither is
    // atomic; the three members after them change while the thread runs.
    bool connected_ = false;
    QByteArray line_;
    std::atomic<bool> hammering_{false};
    std::atomic<bool> stop_{false};
    std::atomic<long> lines_{0};
    std::thread thread_;
};

// Quiet and loaded runs are taken in pairs and a ratio is formed within each pair, so a slow drift
// in the machine's speed touches both halves alike. The totals over all turns give the plain
// rates, the ratios give the median.
void ReadingRateUnderScpiLoad(benchmark::State& state) {
    constexpr int Turns = 12;
    constexpr int TurnMs = 500;
    App app;
    AtFullSpeed(app);
    RemoteMeasuring measuring(app.state, app.form.Measuring());
    RemoteInstrument instrument({app.state, app.store, app.form, app.prompts,
                                 app.form.Presentation(), measuring, app.form.Link()});
    ScpiServer server(instrument);
    QString error;
    // Port 0 lets the system choose a free port; the client learns it from Port().
    if (!server.Listen(QHostAddress::LocalHost, 0, error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    // Declared after the server, so it is destroyed first: its thread has stopped before the
    // server goes away.
    HammeringClient client(server.Port());
    if (!client.Connected()) {
        state.SkipWithError("the client could not connect");
        return;
    }
    for (auto _ : state) {
        RunFigures quiet;
        RunFigures loaded;
        std::vector<double> ratios;
        const long linesBefore = client.Lines();
        for (int turn = 0; turn < Turns; ++turn) {
            // A quiet client looks at the flag once a millisecond, so a change can take that long
            // to show. Lines already in the socket's buffers may still be answered during the
            // quiet run.
            client.SetHammering(false);
            const RunFigures a = RunBehindStart(app, TurnMs);
            client.SetHammering(true);
            const RunFigures b = RunBehindStart(app, TurnMs);
            ratios.push_back((b.readings / b.seconds) / (a.readings / a.seconds));
            quiet.seconds += a.seconds;
            quiet.readings += a.readings;
            loaded.seconds += b.seconds;
            loaded.readings += b.readings;
            loaded.fileSyncs += b.fileSyncs;
        }
        client.SetHammering(false);
        std::sort(ratios.begin(), ratios.end());
        // With an even number of turns the median is the mean of the two middle ratios, here
        // elements 5 and 6 of 12; an odd Turns would need another formula.
        const double median = (ratios[Turns / 2 - 1] + ratios[Turns / 2]) / 2.0;
        const double rateQuiet = quiet.readings / quiet.seconds;
        const double rateLoaded = loaded.readings / loaded.seconds;
        // Lines are sent in the loaded runs, so the command rate is taken over loaded.seconds and
        // not over the whole time.
        const double commands = 32.0 * static_cast<double>(client.Lines() - linesBefore);
        state.counters["readings_per_second_quiet"] = rateQuiet;
        state.counters["readings_per_second_loaded"] = rateLoaded;
        state.counters["ratio_median"] = median;
        state.counters["commands_per_second"] = commands / loaded.seconds;
        state.counters["file_writes_per_second"] = loaded.fileSyncs / loaded.seconds;
        std::printf("Reading rate with a client hammering settings: %.1f/s against %.1f/s with "
                    "it quiet; median of %d turns %.1f %% (lowest %.1f %%, highest %.1f %%; at "
                    "least 95 %% wanted); %.0f commands/s sent, settings file written %.1f "
                    "times/s\n",
                    rateLoaded, rateQuiet, Turns, 100.0 * median, 100.0 * ratios.front(),
                    100.0 * ratios.back(), commands / loaded.seconds,
                    loaded.fileSyncs / loaded.seconds);
    }
}
// One iteration holds all the turns. The results are the counters, which a further iteration would
// overwrite.
BENCHMARK(ReadingRateUnderScpiLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv);
}
