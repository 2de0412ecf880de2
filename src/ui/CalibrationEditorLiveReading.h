#pragma once

#include "meter/MeterLink.h"
#include "ports/MainView.h"
#include "state/SharedState.h"

#include <QGroupBox>
#include <QTimer>

class QCheckBox;
class QLabel;

// The full calibration editor's live reading: while it is on screen, its box ticked and the meter
// open, a reading every TickMs, shown as the selected range's count and its level by the
// calibration in use, as the main window would show it. The editor is modal, so the main window's
// own run (if one was going) stands still meanwhile and these are the only readings taken.
//
// A reading that fails or does not come unticks the box "Read the meter" and says so: the next one
// could hold the editor for the link's whole answer wait. Ticking it again tries once more.
class CalibrationEditorLiveReading : public QGroupBox {
    Q_OBJECT
public:
    CalibrationEditorLiveReading(SharedState& state, MeterLink& link, MainView& view,
                                 QWidget* parent);

    static constexpr int TickMs = 250;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnTick();
    void OnToggled(bool on);
    QString RangeText() const;

    SharedState& m_;
    MeterLink& link_;
    MainView& view_;
    QCheckBox* chkLiveReading_;
    QLabel* lblLiveReading_;
    QTimer timer_;
};
