#pragma once

#include "measure/SecondMeter.h"
#include "meter/MeterSet.h"
#include "ui/BenchLine.h"
#include "ui/MainWindow.h"

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <functional>
#include <memory>

// The meters of a window run with several modules on the bus. The main window works on the one
// chosen in its meter row (remembered for the next start), its settings those of that module; the
// first of the others is measured beside it, each normal pass taking one conversion of each, for
// the bench's line and its second trace. The line has the set's first module on the coupler's
// forward port and the next on its reflected port, whichever of them the window works on. With
// one module there is nothing of this, and the window is a single meter's.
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
    // Once the window has loaded: the meter row, and the companion with the bench's line. False
    // when no companion measures; `problem` then says why it did not open, if it was tried.
    bool Attach(QString& problem);
    // Gives the window the meter at `index` of the set, inside a run or not: the companion
    // changes to the first other module, the bench starts again from the new readings.
    void Choose(std::size_t index);

    std::size_t Chosen() const { return chosen_; }
    SecondMeter* Companion() { return second_.get(); }
    MeterSet& Set() { return set_; }

private:
    // Points the window's store, link and frequency at the chosen meter.
    void AimWindow();
    // Measures the first module other than the chosen one beside it; false with why in `problem`.
    bool MakeCompanion(QString& problem);
    void DropCompanion();
    // The settings of the set's meter at `index`: the single meter's keys for the first module,
    // keys of its own for any other.
    QString SettingsId(std::size_t index);

    Prompts& prompts_;
    SettingsStore& shared_;
    SettingsStore& windowStore_;
    MeterSet set_;
    MainWindow* window_ = nullptr;
    FollowFrequency follow_;
    std::size_t chosen_ = 0;
    std::unique_ptr<QObject> windowFollow_;
    std::unique_ptr<SecondMeter> second_;
    std::unique_ptr<QObject> secondFollow_;
    QPointer<BenchLine> line_;
};
