#pragma once

#include "measure/EnvelopeWatch.h"
#include "ports/Prompts.h"

#include <QWidget>

class QChart;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineSeries;
class QPushButton;
class QSpinBox;
class QValueAxis;

// The bench's burst capture page: the trigger level (dBm, offset included), edge, hysteresis,
// pre-trigger share and readings; Arm (Re-arm once armed) and Stop; the capture's state; once
// complete, the record's levels against the time from the trigger reading in microseconds, and
// Save… to a CSV file (offset_us, level_dbm). A changed setting takes effect at the next Arm.
class BenchCapture : public QWidget {
    Q_OBJECT
public:
    BenchCapture(EnvelopeWatch& watch, Prompts& prompts, QWidget* parent = nullptr);

    // The state and the record as they are now; the record is drawn once, when it completes.
    void Refresh(bool stale);
    // The setup the controls show.
    CaptureSetup Setup() const;
    // The record as drawn: (microseconds from the trigger, dBm) per reading.
    QList<QPointF> Drawn() const;

private:
    void Arm();
    void Save();
    void DrawRecord();

    EnvelopeWatch& watch_;
    Prompts& prompts_;
    // The record drawn is the one completed last.
    bool recordDrawn_ = false;
    QDoubleSpinBox* level_;
    QComboBox* edge_;
    QDoubleSpinBox* hysteresis_;
    QDoubleSpinBox* pretrigger_;
    QSpinBox* readings_;
    QPushButton* arm_;
    QPushButton* stop_;
    QPushButton* save_;
    QLabel* state_;
    QChart* chart_;
    QLineSeries* record_;
    QLineSeries* triggerLine_;
    QValueAxis* timeAxis_;
    QValueAxis* levelAxis_;
};
