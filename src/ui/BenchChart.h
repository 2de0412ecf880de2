#pragma once

#include "measure/LevelEnvelope.h"
#include "measure/LevelText.h"
#include "ports/Prompts.h"

#include <QList>
#include <QPointF>
#include <QWidget>

#include <optional>
#include <vector>

class BenchChartTrace;
class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QValueAxis;

// Level against time, scrolling, newest on the right: a window of 10 s to 1 h, the level axis
// automatic or fixed, pause and resume, and a PNG picture of the chart. Every pixel column shows
// the lowest and highest level of its slice of time. Levels are drawn in dBm (offset applied),
// or in dB against the reference when the readout is relative.
class BenchChart : public QWidget {
    Q_OBJECT
public:
    explicit BenchChart(Prompts& prompts, QWidget* parent = nullptr);

    // A level with its offset, from inside the loop's pass.
    void Add(qint64 timeMs, double levelDbm);
    // Redraws when levels came since the last time or the unit changed; not while paused.
    void Refresh(ReadoutUnit unit, std::optional<double> referenceDbm);

    bool Paused() const;
    // The points drawn: per column the lowest, then the highest level.
    const QList<QPointF>& Points() const { return points_; }

private:
    void OnWindowChosen(int index);
    void OnPlotAreaChanged(const QRectF& plotArea);
    // Draws the columns as they are now, unless paused.
    void Redraw();
    // The level axis: fixed, or from the levels drawn, kept while they still fit it well.
    void ApplyLevelAxis(double lowest, double highest);
    void ExportPng();

    Prompts& prompts_;
    LevelEnvelope envelope_;
    std::vector<LevelEnvelope::Column> columns_;
    QList<QPointF> points_;
    bool levelsAdded_ = false;
    // What Refresh asked for last: relative to a reference, or dBm.
    std::optional<double> referenceDbm_;
    QChart* chart_;
    QChartView* view_;
    BenchChartTrace* trace_;
    QValueAxis* timeAxis_;
    QValueAxis* levelAxis_;
    QComboBox* window_;
    QCheckBox* autoScale_;
    QDoubleSpinBox* levelFrom_;
    QDoubleSpinBox* levelTo_;
    QPushButton* pause_;
};
