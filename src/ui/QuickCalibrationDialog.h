#pragma once

#include "meter/MeterLink.h"
#include "ports/EventPump.h"
#include "ports/MainView.h"
#include "ports/Prompts.h"
#include "state/SettingsStore.h"
#include "state/SharedState.h"

#include <QDialog>

#include <array>

class QLabel;
class QPushButton;

// The quick calibration dialog: measures each range's counts at 0 dBm and -40 dBm into the
// shared points, offers starter values, and stores the eight points once every range's 0 dBm
// count lies above its -40 dBm count. Modal to its owner only, so other top-level windows (the
// simulator panel) stay usable.
//
// OK stores the points and selects Range 2's quick pair. Cancel restores the stored points and
// keeps the selected range, whatever chose it while the dialog was open, with its restored pair.
// The title-bar close (and Escape) runs neither: measured points stay in memory unstored.
class QuickCalibrationDialog : public QDialog {
    Q_OBJECT
public:
    QuickCalibrationDialog(SharedState& state, SettingsStore& store, MainView& view,
                           MeterLink& link, EventPump& pump, Prompts& prompts,
                           QWidget* owner = nullptr);

    // 0 dBm counts, then -40 dBm counts, ranges 1 to 4.
    static constexpr std::array<float, 4> StarterZero{3271.0f, 3222.0f, 3129.0f, 3129.0f};
    static constexpr std::array<float, 4> StarterMinus40{1567.0f, 1551.0f, 1458.0f, 1458.0f};

private:
    void BuildWindow();
    void Measure(float& point);
    void OnStarterValues();
    void OnOk();
    void OnCancel();

    SharedState& m_;
    SettingsStore& store_;
    MainView& view_;
    MeterLink& link_;
    EventPump& pump_;
    Prompts& prompts_;

    QLabel* lblReading_ = nullptr;
};
