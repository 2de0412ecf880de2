#pragma once

#include "sim/SimulatedD2xx.h"
#include "support/CountingPump.h"
#include "support/FakeClock.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSettingsHome.h"
#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>

// The main window on the simulated meter, in fresh settings and working folders. Pending events
// are a counted pump, so a test acts "between two readings" from its onPass hook. `Library` is the
// simulated meter or a test's variant of it.
template <class Library = SimulatedD2xx> struct WindowBenchOn {
    // `beforeStart` shapes the simulated meter before the window loads.
    explicit WindowBenchOn(const std::function<void(Library&)>& beforeStart = {}) {
        clock.step = clock.frequency / 1000;
        if (beforeStart) {
            beforeStart(sim);
        }
        form.Load();
    }

    QPushButton* Button(const char* name) {
        return form.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    QLabel* Label(const char* name) { return form.findChild<QLabel*>(QString::fromLatin1(name)); }
    void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }
    QString Stored(const QString& key) { return store.ReadSetting(key, QStringLiteral("absent")); }

    TestSettingsHome home;
    SharedState state;
    SettingsStore store{state.AppName};
    Library sim;
    ScriptedPrompts prompts;
    CountingPump pump;
    FakeClock clock;
    MainWindow form{state, store, sim, prompts, pump, clock};
};

using WindowBench = WindowBenchOn<>;
