#pragma once

#include "measure/SecondMeter.h"
#include "meter/MeterSet.h"
#include "ui/BenchLine.h"
#include "ui/BenchWindow.h"
#include "ui/MainWindow.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The meters of a window run with several modules on the bus. The main window works on the one
// chosen in its meter row (remembered for the next start), its settings those of that module;
// every other one is measured beside it, each normal pass taking one conversion of each, for the
// bench's traces and its line. The line has the set's first module on the coupler's forward port
// and the second on its reflected port, whichever meter the window works on. With one module
// there is nothing of this, and the window is a single meter's.
class WindowMeters : public QObject {
    Q_OBJECT
public:
    // Ties a meter's frequency to what it measures (the simulated module's input) for as long as
    // `context` lives.
    using FollowFrequency =
        std::function<void(FrequencyChoice& frequency, std::size_t module, QObject& context)>;

    // `windowStore` is the window's view of `shared`, pointed at the chosen meter's keys here.
    WindowMeters(D2xx& library, Prompts& prompts, Clock& clock, SettingsStore& shared,
                 SettingsStore& windowStore);
    ~WindowMeters() override;
    WindowMeters(const WindowMeters&) = delete;
    WindowMeters& operator=(const WindowMeters&) = delete;

    // Before the window loads: lists the modules and, with several, points the window's store
    // and link at the meter chosen last (else the first). False with fewer than two.
    bool Prepare(MainWindow& window, FollowFrequency follow = {});
    // Once the window has loaded: the meter row, the companions, the bench's traces and line.
    // False when no companion measures; `problems` then says why each did not open.
    bool Attach(QStringList& problems);
    // Gives the window the meter at `index` of the set, inside a run or not: the others become
    // the companions, and the bench starts again from the new readings.
    void Choose(std::size_t index);

    std::size_t Chosen() const { return chosen_; }
    // The companion measuring the set's module at `index`; null for the window's own meter and
    // for a module that did not open.
    SecondMeter* Companion(std::size_t index);
    MeterSet& Set() { return set_; }

private:
    // Points the window's store, link and frequency at the chosen meter.
    void AimWindow();
    // Measures every module other than the chosen one beside it; false when none opens, why each
    // did not in `problems`.
    bool MakeCompanions(QStringList& problems);
    void DropCompanions();
    // The feed, settings and name of the set's meter at `index`, the window's or a companion's.
    std::optional<BenchWindow::OtherMeter> MeterAt(std::size_t index);
    // The settings of the set's meter at `index`: the single meter's keys for the first module,
    // keys of its own for any other.
    QString SettingsId(std::size_t index);

    Prompts& prompts_;
    SettingsStore& shared_;
    SettingsStore& windowStore_;
    MeterSet set_;
    // Null once the window has gone: its loop and bench are no longer told.
    QPointer<MainWindow> window_;
    FollowFrequency follow_;
    std::size_t chosen_ = 0;
    std::unique_ptr<QObject> windowFollow_;
    struct Beside {
        std::size_t index;
        std::unique_ptr<SecondMeter> meter;
        std::unique_ptr<QObject> follow;
    };
    std::vector<Beside> companions_;
    QPointer<BenchLine> line_;
};
