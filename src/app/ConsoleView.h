#pragma once

#include "app/ConsoleOutput.h"
#include "ports/MainView.h"

#include <array>

// The main window's texts without a window, for a headless run: the status line is told on the
// terminal whenever it changes; the range captions and the calibration choice are kept, since
// the calibration code reads them back; the rest has no one to show it to.
class ConsoleView : public MainView {
public:
    explicit ConsoleView(ConsoleOutput& output) : output_(output) {}

    void SetStatus(StatusColour colour, const QString& text) override;
    void SetLevelText(const QString&) override {}
    void SetLevelCurrent(bool) override {}
    void SetRawCountText(const QString&) override {}
    void SetPerSecondText(const QString&) override {}
    void SetRateTimerEnabled(bool) override {}
    void SetRangeCaption(int range, const QString& caption) override;
    QString RangeCaption(int range) const override;
    void SetSelectedRange(int) override {}
    void SetFileLabel(const QString&) override {}
    // Held for this run only: the stored choice is the window's.
    int FullCalibrationState() const override { return fullCalibration_; }
    void SetFullCalibrationState(int state) override { fullCalibration_ = state; }

    QString Status() const { return status_; }

private:
    ConsoleOutput& output_;
    StatusColour colour_ = StatusColour::Yellow;
    QString status_;
    std::array<QString, 4> captions_{};
    int fullCalibration_ = 0;
};
