#pragma once

#include "ports/MainView.h"

#include <QString>

#include <functional>

// The lamp and status line of one meter of several: what its link last showed, for a front end to
// put wherever it shows that meter, and the meter's calibration rule (the window's Full
// Calibration state), as its settings load it. A link sets nothing else of the main window; the
// rest is taken and dropped.
class MeterLamp : public MainView {
public:
    StatusColour Colour() const { return colour_; }
    const QString& Text() const { return text_; }
    // Called on every change, after it is recorded.
    std::function<void(StatusColour, const QString&)> onChange;

    void SetStatus(StatusColour colour, const QString& text) override {
        colour_ = colour;
        text_ = text;
        if (onChange) {
            onChange(colour, text);
        }
    }
    void SetLevelText(const QString&) override {}
    void SetLevelCurrent(bool) override {}
    void SetRawCountText(const QString&) override {}
    void SetPerSecondText(const QString&) override {}
    void SetRateTimerEnabled(bool) override {}
    void SetRangeCaption(int, const QString&) override {}
    QString RangeCaption(int) const override { return {}; }
    void SetSelectedRange(int) override {}
    void SetFileLabel(const QString&) override {}
    int FullCalibrationState() const override { return fullCalibration_; }
    void SetFullCalibrationState(int state) override { fullCalibration_ = state; }

private:
    StatusColour colour_ = StatusColour::Yellow;
    QString text_;
    int fullCalibration_ = 0;
};
