#pragma once

#include "measure/SecondMeter.h"
#include "meter/MeterSet.h"
#include "sim/SimulatedD2xx.h"
#include "ui/BenchLine.h"
#include "ui/MainWindow.h"

#include <QPointer>

#include <memory>

// The second meter of a window run with several modules on the bus: measured beside the window's
// own, each normal pass taking one conversion of each, for the bench's line between the two (the
// window's meter on the coupler's forward port, this one on its reflected port). With one module
// there is none, and the window is as a single meter's.
class DesktopLine {
public:
    DesktopLine(D2xx& library, Prompts& prompts, Clock& clock, SettingsStore& store);
    ~DesktopLine();
    DesktopLine(const DesktopLine&) = delete;
    DesktopLine& operator=(const DesktopLine&) = delete;

    // Finds the second module; when it opens, it measures beside `window`'s loop and the bench
    // shows the line. False when there is none; `problem` says why it did not open.
    bool Attach(MainWindow& window, SimulatedD2xx* simulator, QString& problem);

private:
    Prompts& prompts_;
    SettingsStore& store_;
    MeterSet set_;
    std::unique_ptr<SecondMeter> second_;
    MainWindow* window_ = nullptr;
    QPointer<BenchLine> line_;
};
