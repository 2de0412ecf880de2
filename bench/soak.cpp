// The long soak: the main window on the simulated meter (offscreen, bench window open) through
// many readings with a fault every few thousand, each shown and put right as a user would. Prints
// readings, faults by kind, peak memory after the first 10^4 readings and at the end, and the run
// time; fails on any reading or fault handled wrongly, or on memory that kept growing.
//
//   wattline_soak [READINGS] [--seed N] [--gap READINGS]
#include "support/SoakRun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t EarlyReadings = 10'000;
// Peak memory at the end may exceed the early figure by this much before it counts as growth:
// a little for caches that fill late, nothing that grows with the readings.
constexpr long AllowedGrowthKb = 8 * 1024;

// The process's peak resident set, in kB, or -1.
long PeakRssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

bool ParseCount(const char* text, uint64_t& value) {
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0') {
        return false;
    }
    value = parsed;
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: wattline_soak [READINGS] [--seed N] [--gap READINGS]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);

    SoakOptions options;
    options.readings = 1'000'000;
    options.meanFaultGap = 3000;
    options.seed = QRandomGenerator::system()->generate();
    for (int i = 1; i < argc; ++i) {
        uint64_t value = 0;
        if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc && ParseCount(argv[i + 1], value)) {
            options.seed = static_cast<uint32_t>(value);
            ++i;
        } else if (std::strcmp(argv[i], "--gap") == 0 && i + 1 < argc &&
                   ParseCount(argv[i + 1], value) && value > 0) {
            options.meanFaultGap = value;
            ++i;
        } else if (ParseCount(argv[i], value) && value > 0) {
            options.readings = value;
        } else {
            return Usage();
        }
    }

    long earlyPeakKb = -1;
    options.checkpoint = std::min(EarlyReadings, options.readings);
    options.atCheckpoint = [&earlyPeakKb] { earlyPeakKb = PeakRssKb(); };
    std::printf("soak: %llu readings, a fault every %llu on average, seed %u\n",
                static_cast<unsigned long long>(options.readings),
                static_cast<unsigned long long>(options.meanFaultGap), options.seed);
    std::fflush(stdout);

    QElapsedTimer timer;
    timer.start();
    const SoakTally tally = SoakRun(options).Run();
    const double seconds = static_cast<double>(timer.elapsed()) / 1000.0;
    const long endPeakKb = PeakRssKb();

    std::printf("readings soaked:   %llu (%llu good)\n",
                static_cast<unsigned long long>(tally.readings),
                static_cast<unsigned long long>(tally.goodReadings));
    std::printf("faults injected:   %llu, recovered from: %llu\n",
                static_cast<unsigned long long>(tally.Injected()),
                static_cast<unsigned long long>(tally.Recovered()));
    for (const SoakFault fault : AllSoakFaults) {
        const auto k = static_cast<size_t>(fault);
        std::printf("  %-16s %6llu injected, %6llu ended the run, %6llu recovered\n",
                    SoakFaultName(fault), static_cast<unsigned long long>(tally.injected[k]),
                    static_cast<unsigned long long>(tally.endedRun[k]),
                    static_cast<unsigned long long>(tally.recovered[k]));
    }
    std::printf("message boxes:     %llu; Start pressed %llu times, Re-connect %llu times\n",
                static_cast<unsigned long long>(tally.boxes),
                static_cast<unsigned long long>(tally.runs),
                static_cast<unsigned long long>(tally.reconnects));
    std::printf("peak RSS at %llu readings: %ld kB\n",
                static_cast<unsigned long long>(options.checkpoint), earlyPeakKb);
    std::printf("peak RSS at the end:      %ld kB (%+ld kB)\n", endPeakKb, endPeakKb - earlyPeakKb);
    std::printf("run time:          %.1f s (%.1f us a reading)\n", seconds,
                tally.readings > 0 ? seconds * 1e6 / static_cast<double>(tally.readings) : 0.0);

    bool failed = false;
    if (tally.problemCount > 0) {
        failed = true;
        std::printf("%llu problems, the first:\n",
                    static_cast<unsigned long long>(tally.problemCount));
        for (const QString& problem : tally.problems) {
            std::printf("  %s\n", qPrintable(problem));
        }
    }
    if (tally.Recovered() != tally.Injected() || tally.readings < options.readings) {
        failed = true;
        std::printf("not every fault was recovered from, or the soak ended early\n");
    }
    if (earlyPeakKb < 0 || endPeakKb < 0 || endPeakKb - earlyPeakKb > AllowedGrowthKb) {
        failed = true;
        std::printf("memory grew by more than %ld kB after the first %llu readings\n",
                    AllowedGrowthKb, static_cast<unsigned long long>(options.checkpoint));
    }
    std::printf("%s\n", failed ? "SOAK FAILED" : "soak passed");
    return failed ? 1 : 0;
}
