#pragma once

#include "support/WindowBench.h"
#include "ui/BenchWindow.h"

#include <QLabel>
#include <QTest>

#include <functional>

// The main window on the simulated meter with its bench open, and runs of the measuring loop
// with a test's action between two readings.
struct BenchOnWindow {
    explicit BenchOnWindow(const std::function<void(SimulatedD2xx&)>& beforeStart = {})
        : w(beforeStart) {
        w.form.ShowBench();
        bench = w.form.findChild<BenchWindow*>();
    }

    // `passes` readings, `between(pass)` after each (counted from 1); then Stop.
    void Run(int passes, const std::function<void(int pass)>& between = {}) {
        w.pump.onPass = [this, passes, between](int pass) {
            if (between) {
                between(pass);
            }
            if (pass >= passes) {
                w.form.Measuring().Stop();
            }
        };
        w.pump.passes = 0;
        w.Click("cmdContinuous");
        w.pump.onPass = {};
    }

    template <typename T = QWidget> T* Find(const char* name) {
        return bench->findChild<T*>(QString::fromLatin1(name));
    }
    QLabel* Label(const char* name) { return Find<QLabel>(name); }
    QString Text(const char* name) { return Label(name)->text(); }
    void Click(const char* name) { QTest::mouseClick(Find<QPushButton>(name), Qt::LeftButton); }

    WindowBench w;
    BenchWindow* bench = nullptr;
};
