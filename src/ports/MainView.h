#pragma once

#include <QString>

// Amber: measuring, but the level is beyond what the calibration covers.
enum class StatusColour { Green, Yellow, Red, Amber };

// What the lower layers may change on the main window, and nothing more.
class MainView {
public:
    virtual ~MainView() = default;

    // Lamp shpOK and status label lblStatus.
    virtual void SetStatus(StatusColour colour, const QString& text) = 0;
    // lblDBM, lblContinuous, lblPerSecond.
    virtual void SetLevelText(const QString& text) = 0;
    // Whether lblDBM's level is current; an old one (after a failure or Stop) is shown greyed.
    virtual void SetLevelCurrent(bool current) = 0;
    virtual void SetRawCountText(const QString& text) = 0;
    virtual void SetPerSecondText(const QString& text) = 0;
    // Timer1, the once-a-second rate tick.
    virtual void SetRateTimerEnabled(bool enabled) = 0;
    // Captions of cmdRange1..cmdRange4, n = 1..4.
    virtual void SetRangeCaption(int range, const QString& caption) = 0;
    virtual QString RangeCaption(int range) const = 0;
    // Range button n green, the other three in the button-face colour.
    virtual void SetSelectedRange(int range) = 0;
    // lblFilename.
    virtual void SetFileLabel(const QString& text) = 0;
    // chkFullCalibration: 0 clear, 1 ticked. Setting a new state runs the box's change step.
    virtual int FullCalibrationState() const = 0;
    virtual void SetFullCalibrationState(int state) = 0;
};
