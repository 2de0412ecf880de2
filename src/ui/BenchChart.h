#pragma once

#include "measure/LevelEnvelope.h"
#include "measure/LevelText.h"
#include "ports/Prompts.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QStringList>
#include <QWidget>

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class BenchChartTrace;
class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QValueAxis;

// Level against time, scrolling, newest on the right: a window of 10 s to 1 h, the level axis
// automatic or fixed, pause and resume, and a PNG picture of the chart, which says in its top
// corner when its right edge was, the unit and the offset. Every pixel column shows the lowest
// and highest level of its slice of time. Levels are drawn in dBm (offset applied), or in dB
// against the reference when the readout is relative. Other meters measured beside the window's
// have a trace each in a colour of its own, and a legend names each trace's meter.
class BenchChart : public QWidget {
    Q_OBJECT
public:
    explicit BenchChart(Prompts& prompts, QWidget* parent = nullptr);

    // A level with its offset applied, from inside the loop's pass, and that offset when known.
    void Add(qint64 timeMs, double levelDbm, std::optional<double> offsetDb = std::nullopt);
    // From now on a trace for each other meter measured beside the window's, `names` in order;
    // the legend names them after `firstName`. Called again, the traces are those named then.
    void ShowOtherTraces(const QString& firstName, const QStringList& names);
    // A level of the other meter at `index`, with its own offset applied, from the same pass as
    // the first's.
    void AddOther(std::size_t index, qint64 timeMs, double levelDbm);
    // Drops every level drawn: the meters have changed, and their levels must not run on as one
    // trace.
    void StartOver();
    // Redraws when levels came since the last time or the unit changed; not while paused.
    void Refresh(ReadoutUnit unit, std::optional<double> referenceDbm);

    bool Paused() const;
    // The points drawn: per column the lowest, then the highest level.
    const QList<QPointF>& Points() const { return points_; }
    // The points of the other meter at `index`, as Points(); none without such a meter.
    const QList<QPointF>& OtherPoints(std::size_t index) const;
    // What the exported picture says about the chart drawn: the date and clock time of its right
    // edge, the unit of its levels and the offset applied to them (the first meter's); with
    // other meters' traces, which colour is which meter's.
    QString Caption() const;
    // The chart as drawn, with its caption: what Export PNG… saves.
    QImage Picture() const;

private:
    void OnWindowChosen(int index);
    void OnPlotAreaChanged(const QRectF& plotArea);
    // Draws the columns as they are now, unless paused.
    void Redraw();
    // The level axis: fixed, or from the levels drawn, kept while they still fit it well.
    void ApplyLevelAxis(double lowest, double highest);
    // An envelope's columns as points on the time axis, `newestMs` at its right edge, shifted by
    // `shiftDb`; widens `lowest` and `highest` to the levels among them.
    void CollectPoints(const LevelEnvelope& envelope, qint64 newestMs, double shiftDb,
                       QList<QPointF>& points, double& lowest, double& highest);
    void ExportPng();
    // The offsets of the readings from `sinceMs` on: lowest and highest; empty when not known.
    std::optional<std::pair<double, double>> OffsetsSince(qint64 sinceMs) const;

    Prompts& prompts_;
    LevelEnvelope envelope_;
    std::vector<LevelEnvelope::Column> columns_;
    QList<QPointF> points_;
    // One for each other meter.
    struct OtherTrace {
        LevelEnvelope envelope;
        QList<QPointF> points;
        BenchChartTrace* item;
    };
    std::vector<std::unique_ptr<OtherTrace>> others_;
    bool levelsAdded_ = false;
    // What Refresh asked for last: relative to a reference, or dBm.
    std::optional<double> referenceDbm_;
    // Where the offset changed: the time and the new offset (empty: not known), newest last;
    // none older than the one in force at the start of the longest window.
    std::deque<std::pair<qint64, std::optional<double>>> offsetChanges_;
    // The picture drawn last: its newest reading, its reference and its offsets.
    std::optional<qint64> drawnNewestMs_;
    std::optional<double> drawnReferenceDbm_;
    std::optional<std::pair<double, double>> drawnOffsets_;
    QChart* chart_;
    QChartView* view_;
    BenchChartTrace* trace_;
    QLabel* legend_;
    // The legend as plain text, for the exported picture; empty with one trace.
    QString traceNames_;
    QValueAxis* timeAxis_;
    QValueAxis* levelAxis_;
    QComboBox* window_;
    QCheckBox* autoScale_;
    QDoubleSpinBox* levelFrom_;
    QDoubleSpinBox* levelTo_;
    QPushButton* pause_;
};
