#pragma once

#include "measure/EnvelopeWatch.h"
#include "measure/MeasuringOptions.h"

#include <QWidget>

#include <vector>

class QChart;
class QComboBox;
class QLabel;
class QLineSeries;
class QLogValueAxis;
class QValueAxis;

// The bench's envelope page: over a sliding or block window of the readings, the peak (PEP) in
// dBm and W, the average power, the crest factor, the window's readings, and the CCDF: the share
// of the time, 100 % down to 0.01 % on a log axis, that the power lies more than so many dB above
// the average. A window without readings shows no values and no curve. The figures sample the
// envelope at the reading rate; at normal speed a note says that fast mode is what they need.
class BenchEnvelope : public QWidget {
    Q_OBJECT
public:
    BenchEnvelope(EnvelopeWatch& watch, MeasuringOptions& options, QWidget* parent = nullptr);

    // Draws the figures and the curve when readings came since the last time, the window
    // changed or `stale` did; only while shown. Stale figures (the meter failed) are greyed.
    void Refresh(bool stale);
    // The curve as drawn: (dB above the average, probability in %) per point.
    const std::vector<CcdfPoint>& Curve() const { return curve_; }

private:
    void ApplyWindow();
    void ShowFigures(bool stale);
    void DrawCurve();

    EnvelopeWatch& watch_;
    MeasuringOptions& options_;
    std::vector<CcdfPoint> curve_;
    // What was drawn last: the readings seen then, and whether stale.
    quint64 drawnSeen_ = 0;
    bool drawnStale_ = false;
    bool redraw_ = true;
    QComboBox* length_;
    QComboBox* kind_;
    QLabel* peak_;
    QLabel* peakWatts_;
    QLabel* average_;
    QLabel* crest_;
    QLabel* readings_;
    QLabel* span_;
    QLabel* speedNote_;
    QChart* chart_;
    QLineSeries* series_;
    QValueAxis* dbAxis_;
    QLogValueAxis* probabilityAxis_;
};
