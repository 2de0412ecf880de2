// Cost of storing the displayed level on every reading, and how often the file reaches the disk.
#include "state/SettingKeys.h"
#include "state/SettingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void WriteReadingThenEvents(benchmark::State& state) {
    QTemporaryDir home;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
    const QString app = QStringLiteral("Wattline");
    SettingsStore store(app);
    int i = 0;
    for (auto _ : state) {
        store.WriteSetting(SettingKeys::Reading, QString::number(-20.0 + (i++ % 100) * 0.01));
        QCoreApplication::processEvents();
    }
}
BENCHMARK(WriteReadingThenEvents)->Unit(benchmark::kMicrosecond);

// A burst of 10,000 level writes, each followed by one pass of pending events; then writes kept
// up for two seconds, as a long run does.
void FileSyncsDuringWrites(benchmark::State& state) {
    QTemporaryDir home;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
    const QString app = QStringLiteral("Wattline");
    const bool sustained = state.range(0) != 0;
    for (auto _ : state) {
        SettingsStore store(app);
        store.WriteSetting(SettingKeys::Active, QStringLiteral("Y"));
        const int before = store.FileSyncCount();
        QElapsedTimer clock;
        clock.start();
        long writes = 0;
        while (sustained ? clock.elapsed() < 2000 : writes < 10000) {
            store.WriteSetting(SettingKeys::Reading, QString::number(writes++));
            QCoreApplication::processEvents();
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        const int syncs = store.FileSyncCount() - before;
        state.counters["writes"] = static_cast<double>(writes);
        state.counters["seconds"] = seconds;
        state.counters["file_syncs"] = syncs;
        state.counters["syncs_per_second"] = syncs / seconds;
    }
}
BENCHMARK(FileSyncsDuringWrites)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
